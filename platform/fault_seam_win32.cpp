// Failure injection into a save's file operations: the Windows replacement
// asks no seam yet, so the tests' build only accepts one.
#include "platform/platform.h"

#if QV_TEST_SEAMS
void PlatformSetFaultSeamForTesting(PlatformFaultSeam) {}
#endif
