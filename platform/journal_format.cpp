#include "platform/journal_format.h"

#include <cstring>

namespace {
constexpr char kJournalMagic[] = "qv pending save\n";
static_assert(sizeof kJournalMagic - 1 == 16, "the magic fills the first 16 bytes");
} // namespace

void WriteJournalHeader(const JournalBinding& binding, unsigned char header[kJournalHeaderSize]) {
    std::memset(header, 0, kJournalHeaderSize);
    std::memcpy(header, kJournalMagic, 16);
    uint64_t fields[4] = {binding.volume, binding.number, binding.oldSize, binding.newSize};
    std::memcpy(header + 16, fields, sizeof fields);
    std::memcpy(header + 48, binding.birth, sizeof binding.birth);
}

bool ReadJournalHeader(const unsigned char header[kJournalHeaderSize], JournalBinding* binding) {
    if (std::memcmp(header, kJournalMagic, 16) != 0)
        return false;
    uint64_t fields[4];
    std::memcpy(fields, header + 16, sizeof fields);
    binding->volume = fields[0];
    binding->number = fields[1];
    binding->oldSize = fields[2];
    binding->newSize = fields[3];
    std::memcpy(binding->birth, header + 48, sizeof binding->birth);
    return binding->oldSize <= kMaxJournalContent && binding->newSize <= kMaxJournalContent;
}

bool JournalNamesTheFile(const JournalBinding& journal, const JournalBinding& file, uint64_t journalSize,
                         uint64_t fileSize) {
    uint64_t longest = journal.oldSize > journal.newSize ? journal.oldSize : journal.newSize;
    return journal.volume == file.volume && journal.number == file.number &&
           std::memcmp(journal.birth, file.birth, sizeof file.birth) == 0 &&
           journalSize == kJournalHeaderSize + journal.oldSize + journal.newSize && fileSize <= longest;
}

bool TornByTheRewrite(const unsigned char* file, size_t fileSize, const unsigned char* old, size_t oldSize,
                      const unsigned char* now, size_t newSize) {
    if (fileSize == newSize && std::memcmp(file, now, newSize) == 0)
        return !(fileSize == oldSize && std::memcmp(file, old, oldSize) == 0);
    if (fileSize < oldSize || fileSize > (oldSize > newSize ? oldSize : newSize))
        return false;
    // The longest new prefix, then old bytes up to the old end.
    size_t limit = fileSize < newSize ? fileSize : newSize;
    size_t w = 0;
    while (w < limit && file[w] == now[w])
        ++w;
    if (fileSize == oldSize)
        return w > 0 && std::memcmp(file + w, old + w, fileSize - w) == 0 && std::memcmp(file, old, fileSize) != 0;
    // Grown past the old end: by the writes themselves (only new bytes so
    // far), or at once to the new size before the first write, where a
    // platform reserves the room so (the bytes past the old end and past
    // what was written are zeros then).
    if (w == fileSize)
        return true;
    if (fileSize != newSize || (w < oldSize && std::memcmp(file + w, old + w, oldSize - w) != 0))
        return false;
    for (size_t i = w > oldSize ? w : oldSize; i < fileSize; ++i)
        if (file[i] != 0)
            return false;
    return true;
}
