// Heap allocation of the configuration engine. Every block that the engine
// takes goes through here, so that tests can make allocations fail and check
// that nothing crashes, leaks or is left half-changed.
#pragma once

#include <cstddef>

void* ConfigHeapAlloc(size_t size);       // uninitialised; null on failure
void* ConfigHeapAllocZeroed(size_t size); // zero-filled; null on failure
void ConfigHeapFree(void* block);

#if QV_TEST_SEAMS
// Test seam, only in the tests' build of these objects (QV_TEST_SEAMS): when
// set, the function decides for each allocation whether it fails (returns
// true to fail it). Null restores normal allocation.
using ConfigHeapFailureHook = bool (*)(size_t size);
void ConfigHeapSetFailureHookForTesting(ConfigHeapFailureHook hook);
#endif
