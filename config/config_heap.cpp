#include "config/config_heap.h"

#include <cstdlib>

namespace {
ConfigHeapFailureHook g_failureHook = nullptr;
}

void* ConfigHeapAlloc(size_t size) {
    if (g_failureHook && g_failureHook(size))
        return nullptr;
    return std::malloc(size ? size : 1);
}

void* ConfigHeapAllocZeroed(size_t size) {
    if (g_failureHook && g_failureHook(size))
        return nullptr;
    return std::calloc(1, size ? size : 1);
}

void ConfigHeapFree(void* block) {
    std::free(block);
}

void ConfigHeapSetFailureHookForTesting(ConfigHeapFailureHook hook) {
    g_failureHook = hook;
}
