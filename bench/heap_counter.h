// Counts the heap in use and its peak, by standing in for malloc and free in
// the benchmark program (glibc only).
#pragma once

#include <cstddef>

void HeapCounterReset();     // starts a measurement from the bytes in use now
size_t HeapCounterPeak();    // the most bytes in use beyond that since the reset
size_t HeapCounterInUse();
