#include "config/config_heap.h"

#include <cstdlib>

namespace {

#if QV_TEST_SEAMS
ConfigHeapFailureHook g_failureHook = nullptr;
bool FailsForTesting(size_t size) {
    return g_failureHook && g_failureHook(size);
}
#else
// The shipped module allocates without a branch of the tests.
constexpr bool FailsForTesting(size_t) {
    return false;
}
#endif

} // namespace

void* ConfigHeapAlloc(size_t size) {
    if (FailsForTesting(size))
        return nullptr;
    return std::malloc(size ? size : 1);
}

void* ConfigHeapAllocZeroed(size_t size) {
    if (FailsForTesting(size))
        return nullptr;
    return std::calloc(1, size ? size : 1);
}

void ConfigHeapFree(void* block) {
    std::free(block);
}

#if QV_TEST_SEAMS
void ConfigHeapSetFailureHookForTesting(ConfigHeapFailureHook hook) {
    g_failureHook = hook;
}
#endif
