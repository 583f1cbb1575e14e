// Where an injected failure is left on Linux, for the tests' build of the
// fault seam: it reads as the system call's own, errno holding it.
#include "platform/fault_seam.h"

#include <cerrno>

void SetInjectedFaultError(int error) {
    errno = error;
}
