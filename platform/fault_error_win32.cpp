// Where an injected failure is left on Windows, for the tests' build of the
// fault seam: it reads as a failed write of the device.
#include "platform/fault_seam.h"

#include <windows.h>

void SetInjectedFaultError(int) {
    SetLastError(ERROR_WRITE_FAULT);
}
