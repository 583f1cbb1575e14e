#include "config/config_heap.h"

#include <cstdlib>

// The tests' build of this file may make allocations fail on request; the
// shipped module allocates without that branch.
#if QV_TEST_SEAMS
namespace {
ConfigHeapFailureHook g_failureHook = nullptr;
}

void ConfigHeapSetFailureHookForTesting(ConfigHeapFailureHook hook) {
    g_failureHook = hook;
}
#endif

void* ConfigHeapAlloc(size_t size) {
#if QV_TEST_SEAMS
    if (g_failureHook && g_failureHook(size))
        return nullptr;
#endif
    return std::malloc(size ? size : 1);
}

void* ConfigHeapAllocZeroed(size_t size) {
#if QV_TEST_SEAMS
    if (g_failureHook && g_failureHook(size))
        return nullptr;
#endif
    return std::calloc(1, size ? size : 1);
}

void ConfigHeapFree(void* block) {
    std::free(block);
}
