// Failure injection into a save's file operations. The tests' build of this
// file (QV_TEST_SEAMS) asks the seam a test installed; the shipped one
// injects nothing.
#include "platform/fault_seam.h"

#include "platform/platform.h"

#if QV_TEST_SEAMS
namespace {
PlatformFaultSeam g_faultSeam = nullptr;
}

void PlatformSetFaultSeamForTesting(PlatformFaultSeam seam) {
    g_faultSeam = seam;
}

int InjectedFault(const char* operation) {
    int error = g_faultSeam ? g_faultSeam(operation) : 0;
    if (error != 0)
        SetInjectedFaultError(error);
    return error;
}
#else
int InjectedFault(const char*) {
    return 0;
}
#endif
