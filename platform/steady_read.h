// How a load reads a file that a save may be rewriting in place meanwhile,
// the same on every platform: the file is read whole at once and then
// looked at. What was read is the file's content when the file is still
// the one that was opened, unchanged since (its size and modification
// time), and no journal of an in-place rewrite stands for it; otherwise it
// is read again. While an in-place rewrite is unfinished, its journal holds
// the file's whole new content, which is read instead. A rewrite puts its
// journal in place before it writes the file's first byte, so one that
// began during the read has its journal there by the look after it, and
// one that also finished before that look changed the modification time:
// the new content's first blocks and the old content's rest never reach a
// load together.
#pragma once

#include "platform/journal_format.h"
#include "platform/platform.h"

#include <cstdlib>

// How often a load reads a file that keeps changing before it gives up.
constexpr int kSteadyReadAttempts = 8;

enum class AfterTheRead {
    Unchanged,     // the file is as it was when the read began
    Changed,       // written, grown or cut meanwhile: read it again
    NoLongerAFile, // something else is at the name now: the load fails
};

// Source is the platform's file being loaded, with:
//   bool LookAgain(int attempt)       pauses about attempt milliseconds and
//                                     takes the file's state anew (false:
//                                     give up)
//   unsigned char* ReadWhole(size_t*) the bytes up to the end, std::malloc'd;
//                                     null when they cannot be read or held
//   AfterTheRead LookAfterRead(size_t length)
//   JournalState OpenJournal(PlatformFile** file)
//                                     JournalStands: *file (or null, out of
//                                     memory) reads the journal's new content
//   PlatformFile* InMemory(unsigned char* bytes, size_t length)
//                                     takes the bytes over (freed on failure)
template <typename Source>
PlatformOpenResult ReadSteadily(Source& source, PlatformFile** file) {
    bool pausedForStale = false;
    for (int attempt = 0; attempt < kSteadyReadAttempts; ++attempt) {
        if (attempt > 0 && !source.LookAgain(attempt))
            break;
        size_t length = 0;
        unsigned char* bytes = source.ReadWhole(&length);
        if (!bytes)
            continue;
        AfterTheRead after = source.LookAfterRead(length);
        if (after != AfterTheRead::Unchanged) {
            std::free(bytes);
            if (after == AfterTheRead::NoLongerAFile)
                break;
            continue;
        }
        JournalState state = source.OpenJournal(file);
        if (state == JournalStands) {
            // A journal's content never changes once it stands for the file.
            std::free(bytes);
            return *file ? PlatformOpened : PlatformOpenFailed;
        }
        // A rewrite running now can show the file torn inside a block for an
        // instant: a journal that does not fit is looked at again once (it is
        // gone when the rewrite has finished), before the file is read as it is.
        if (state == JournalStale && !pausedForStale) {
            pausedForStale = true;
            std::free(bytes);
            continue;
        }
        *file = source.InMemory(bytes, length);
        return *file ? PlatformOpened : PlatformOpenFailed;
    }
    return PlatformOpenFailed;
}
