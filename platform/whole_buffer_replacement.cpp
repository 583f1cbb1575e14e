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

namespace {

struct WholeBuffer {
    const void* data;
    size_t size;
};

int ReplaceLockedWithBuffer(PlatformSaveLock* lock, void* context) {
    const auto* buffer = static_cast<const WholeBuffer*>(context);
    return PlatformReplaceLockedFile(lock, buffer->data, buffer->size);
}

} // namespace

int PlatformReplaceFileDurably(const char* path, const void* data, size_t size) {
    // The content is the same whoever created the file meanwhile: the next
    // round replaces what appeared.
    WholeBuffer buffer{data, size};
    return PlatformSaveInRounds(path, ReplaceLockedWithBuffer, &buffer);
}
