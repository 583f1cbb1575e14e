// A whole save in rounds (platform.h): the lock, the caller's commit, and
// another round when another save committed first. Apart from the
// transaction, which the lock itself calls on.
#include "platform/platform.h"

int PlatformSaveInRounds(const char* path, int (*commit)(PlatformSaveLock* lock, void* context), void* context) {
    PlatformRetryClock clock;
    PlatformStartRetryClock(&clock);
    do {
        PlatformSaveLock* lock = PlatformLockForSave(path);
        if (!lock)
            return 1;
        int result = commit(lock, context);
        PlatformUnlockForSave(lock);
        if (result != PlatformCommitFileAppeared)
            return result == PlatformCommitted ? 0 : 1;
    } while (PlatformRetryTimeLeft(&clock));
    return 1;
}
