/*
 * Replaces the program's allocation functions with ones that forward to glibc and keep a running
 * total of usable block sizes, which can exceed the sizes requested. A reset makes the current
 * total both baseline and peak, and the peak is later reported relative to that baseline.
 */
#include "heap_counter.h"

#include <malloc.h>

#include <atomic>

extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void __libc_free(void*);

namespace {
std::atomic<long long> g_inUse{0};
std::atomic<long long> g_peak{0};
long long g_baseline = 0;

void Add(void* block) {
    if (!block)
        return;
    long long now = g_inUse += static_cast<long long>(malloc_usable_size(block));
    long long peak = g_peak.load();
    // A failed exchange reloads peak, so the loop ends once another thread has stored a higher
    // value.
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
}

void Remove(void* block) {
    if (block)
        g_inUse -= static_cast<long long>(malloc_usable_size(block));
}
} // namespace

extern "C" void* malloc(size_t size) {
    void* p = __libc_malloc(size);
    Add(p);
    return p;
}

extern "C" void* calloc(size_t n, size_t size) {
    void* p = __libc_calloc(n, size);
    Add(p);
    return p;
}

extern "C" void* realloc(void* old, size_t size) {
    // The old block's size must be read before the call, which may free it. If growing fails, the
    // old block still exists and is counted again.
    Remove(old);
    void* p = __libc_realloc(old, size);
    Add(p ? p : (size ? old : nullptr));
    return p;
}

extern "C" void free(void* block) {
    Remove(block);
    __libc_free(block);
}

void HeapCounterReset() {
    g_baseline = g_inUse.load();
    g_peak = g_baseline;
}

size_t HeapCounterPeak() {
    return static_cast<size_t>(g_peak.load() - g_baseline);
}

size_t HeapCounterInUse() {
    return static_cast<size_t>(g_inUse.load());
}
