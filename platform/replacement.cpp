// The whole-buffer form of a durable replacement, the same on every
// platform: the pieces of the replacement written in one go.
#include "platform/platform.h"

int PlatformReplaceFileDurably(const char* path, const void* data, size_t size) {
    PlatformReplacement* r = PlatformBeginReplacement(path);
    if (!r)
        return 1;
    if (PlatformWriteReplacement(r, data, size) != 0) {
        PlatformAbandonReplacement(r);
        return 1;
    }
    return PlatformCommitReplacement(r);
}
