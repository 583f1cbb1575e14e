// The whole-buffer forms of a durable replacement, the same on every
// platform: the pieces of the replacement written in one go.
#include "platform/whole_buffer_replacement.h"

int PlatformReplaceLockedFile(PlatformSaveLock* lock, const void* data, size_t size) {
    PlatformReplacement* r = PlatformBeginReplacement(lock);
    if (!r)
        return PlatformCommitFailed;
    if (PlatformWriteReplacement(r, data, size) != 0) {
        PlatformAbandonReplacement(r);
        return PlatformCommitFailed;
    }
    return PlatformCommitReplacement(r);
}

int PlatformReplaceFileDurably(const char* path, const void* data, size_t size) {
    // The content is the same whoever created the file meanwhile: the next
    // round replaces what appeared.
    PlatformRetryClock clock;
    PlatformStartRetryClock(&clock);
    do {
        PlatformSaveLock* lock = PlatformLockForSave(path);
        if (!lock)
            return 1;
        int result = PlatformReplaceLockedFile(lock, data, size);
        PlatformUnlockForSave(lock);
        if (result != PlatformCommitFileAppeared)
            return result == PlatformCommitted ? 0 : 1;
    } while (PlatformRetryTimeLeft(&clock));
    return 1;
}
