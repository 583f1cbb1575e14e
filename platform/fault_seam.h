// The seam through which the tests inject failures into a save's file
// operations (see PlatformSetFaultSeamForTesting in platform.h).
#pragma once

// The error the test seam injects into operation (0: none). A nonzero
// error is also left where the platform's callers look for it (errno on
// Linux, the thread's last error on Windows), through
// SetInjectedFaultError.
int InjectedFault(const char* operation);

// Leaves an injected error where the platform's callers look for it;
// defined once for each platform (fault_error_*.cpp), in the tests' build
// only: the shipped seam injects nothing.
void SetInjectedFaultError(int error);
