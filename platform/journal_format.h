// The journal of an in-place rewrite, the same on every platform: what it
// holds and when it stands for its file. The platform files read and write
// it; this file only judges bytes.
//
// Layout: a header of kJournalHeaderSize bytes: "qv pending save\n", then the
// file's volume (device) and its number on that volume (inode, file index),
// the sizes of its old and its new content (64-bit numbers in the machine's
// order), then 16 bytes that tell this file from a later one that gets its
// number (Linux: birth time and inode generation; zeros where the system
// keeps nothing stable), then the old content, then the new content.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kJournalHeaderSize = 64;
// Nothing this module writes comes near it; a larger size is no journal.
constexpr uint64_t kMaxJournalContent = uint64_t{1} << 30;

// What a look for the journal beside a file found: nothing there (or
// nothing whose owner could have written the file), a journal that stands
// for the file as it is now, or one of another file or content (stale).
enum JournalState { NoJournal, JournalStands, JournalStale };

struct JournalBinding {
    uint64_t volume;
    uint64_t number;
    uint64_t oldSize;
    uint64_t newSize;
    unsigned char birth[16];
};

void WriteJournalHeader(const JournalBinding& binding, unsigned char header[kJournalHeaderSize]);
// False for anything that is no journal header (another magic, sizes past
// kMaxJournalContent).
bool ReadJournalHeader(const unsigned char header[kJournalHeaderSize], JournalBinding* binding);

// Whether a journal with that header stands for a file: it names the file
// (volume, number, birth), its length is the header's, and the file is no
// longer than what a rewrite can leave (fileSize).
bool JournalNamesTheFile(const JournalBinding& journal, const JournalBinding& file, uint64_t journalSize,
                         uint64_t fileSize);

// Whether the file holds what an in-place rewrite from old to new leaves
// when it stops: the rewrite writes the new bytes from offset 0 on and then
// truncates, so the file holds new[0..w] followed by old[w..] (its size the
// larger of the old size and w), or, once truncated, exactly the new
// content. Where the rewrite first grows the file to the new size (to
// reserve its room), the bytes past both the old end and w are zeros. A file equal to the old content is not such a state: the rewrite
// never started (or was undone), and the file is read as it is. Anything
// else (an empty file, a prefix of the old content, other bytes) was not
// left by this rewrite.
bool TornByTheRewrite(const unsigned char* file, size_t fileSize, const unsigned char* old, size_t oldSize,
                      const unsigned char* now, size_t newSize);
