// The durable replacement of a file, the same on every platform: done under
// the save lock and through what the lock opened (save_lock_*.cpp), over
// the system's operations that save_primitives.h declares. The file read
// is the file replaced.
//
// The life of a replacement:
//
//   Begin   refuse a read-only file; remove temporary files that a killed
//           save of this file left; create ".<hash>.<zeros>.tmp" (or, where
//           that name is blocked or the save holds no lock, ".<hash>.
//           <random>.tmp") with the old file's identity: its owner, group,
//           mode, ACL and attributes (Linux, given before anything is
//           written to it), its security descriptor (Windows, from its
//           creation). When some of it cannot be given, or the file has
//           more than one hard link, the replacement is in place: the
//           temporary file gets the file's read rights and starts as the
//           journal, its header and the old content (journal_format.h).
//   Write   append to the temporary file.
//   Commit  check that the name still refers to the file that was read,
//           unchanged since, then
//           by rename: flush the temporary file and put it in place of the
//           file (a new file: only where the name is still free). Where the
//           system cannot replace the file (a file that is a mount point of
//           its own, a file open elsewhere), the temporary file becomes the
//           journal and the file is rewritten in place instead.
//           in place: flush the journal and rename it to
//           ".<hash>.<file number>.new" (from then on it is the file's
//           content: loads read it, and a save finishes the copy), rewrite
//           the file itself from it, flush, remove it. Should the rewrite
//           fail, the old content is written back, so a failed save leaves
//           what loads read as it was.
//   Abandon remove the temporary file.
//
// A crash before the rename leaves the old file and at most a temporary
// file, which the next save removes; a crash during an in-place rewrite
// leaves the whole new content in the journal, which the next save's lock
// finishes (FinishPendingRewrite).
//
// A sync of the folder that fails after the rename is not a failed save:
// every load already reads the new content (the rename is done); only its
// lasting through a power cut is not confirmed.
#include "platform/save_primitives.h"

#include <cstddef>
#include <cstdlib>

struct PlatformReplacement {
    PlatformSaveLock* lock;
    SaveTemporary* temp;
    uint64_t written; // the temporary file's length: the appends go there
    bool exists;
    bool inPlace;
    bool failed;
    unsigned char* oldBytes; // in place: the old content, journaled and written back on a failure
    size_t oldSize;
};

namespace {

void Free(PlatformReplacement* r) {
    std::free(r->oldBytes);
    std::free(r);
}

void Discard(PlatformReplacement* r) {
    if (r->temp)
        DiscardTemporary(r->temp);
    Free(r);
}

bool Append(PlatformReplacement* r, const void* data, size_t size) {
    if (!WriteAllAt(TemporaryHandle(r->temp), data, size, r->written, "write"))
        return false;
    r->written += size;
    return true;
}

// ---- The journal ------------------------------------------------------------------

// The journal's header and the old content, before any new content.
bool StartJournal(PlatformReplacement* r) {
    uint64_t size = LockedFileSize(r->lock);
    if (size > kMaxJournalContent)
        return false;
    r->oldSize = static_cast<size_t>(size);
    std::free(r->oldBytes);
    r->oldBytes = static_cast<unsigned char*>(std::malloc(r->oldSize ? r->oldSize : 1));
    unsigned char header[kJournalHeaderSize];
    LockedFileJournalHeader(r->lock, r->oldSize, 0, header);
    return r->oldBytes &&
           (r->oldSize == 0 || ReadExactlyAt(LockedFileHandle(r->lock), r->oldBytes, r->oldSize, 0)) &&
           Append(r, header, sizeof header) && Append(r, r->oldBytes, r->oldSize);
}

uint64_t NewContentSize(const PlatformReplacement* r) {
    return r->written - kJournalHeaderSize - r->oldSize;
}

// The header with the new content's size, once all of it is written.
bool FinishJournal(PlatformReplacement* r) {
    if (r->written < kJournalHeaderSize + r->oldSize)
        return false;
    unsigned char header[kJournalHeaderSize];
    LockedFileJournalHeader(r->lock, r->oldSize, NewContentSize(r), header);
    return WriteAllAt(TemporaryHandle(r->temp), header, sizeof header, 0, "write");
}

// Makes the temporary file, which holds the whole new content, the journal
// of an in-place rewrite: its header, the old content, then the new one. It
// already has the file's identity, which includes its read rights.
bool TurnIntoJournal(PlatformReplacement* r) {
    r->inPlace = true;
    if (r->written > kMaxJournalContent)
        return false;
    size_t size = static_cast<size_t>(r->written);
    auto* now = static_cast<unsigned char*>(std::malloc(size ? size : 1));
    bool ok = now && (size == 0 || ReadExactlyAt(TemporaryHandle(r->temp), now, size, 0));
    r->written = 0;
    ok = ok && StartJournal(r) && Append(r, now, size) && FinishJournal(r) &&
         Flush(TemporaryHandle(r->temp), "fsync temporary");
    std::free(now);
    return ok;
}

// ---- Rewriting in place ---------------------------------------------------------

enum RewriteOutcome { Rewritten, FileUntouched, FileTorn };

// Copies the size bytes at from in source (the new content in a journal)
// over the file out, and flushes it.
RewriteOutcome RewriteFrom(SaveHandle source, uint64_t from, uint64_t size, SaveHandle out) {
    uint64_t now = 0;
    if (!SizeOf(out, &now))
        return FileUntouched;
    // A file that the reservation grew (zeros follow the old content) is no
    // longer the old content: from then on a failure leaves it torn, for the
    // caller to write the old content back.
    bool grown = false;
    if (size > now && !Reserve(out, now, size, &grown))
        return FileUntouched;
    constexpr size_t kChunk = 64 * 1024;
    auto* chunk = static_cast<unsigned char*>(std::malloc(kChunk));
    if (!chunk)
        return FileUntouched;
    uint64_t offset = 0;
    bool ok = true;
    while (ok && offset < size) {
        size_t want = size - offset < kChunk ? static_cast<size_t>(size - offset) : kChunk;
        if (!ReadExactlyAt(source, chunk, want, from + offset)) {
            ok = false;
            break;
        }
        // A write that fails may have written part of the chunk: from here
        // on the file counts as torn.
        ok = WriteAllAt(out, chunk, want, offset, "pwrite");
        offset += want;
    }
    std::free(chunk);
    if (!ok && offset == 0 && !grown)
        return FileUntouched; // nothing was written
    ok = ok && CutAt(out, offset, "ftruncate") && Flush(out, "fsync");
    return ok ? Rewritten : FileTorn;
}

bool WriteBack(SaveHandle out, const unsigned char* bytes, size_t size) {
    return bytes && WriteAllAt(out, bytes, size, 0, "undo pwrite") && CutAt(out, size, "undo ftruncate") &&
           Flush(out, "undo fsync");
}

int CommitInPlace(PlatformReplacement* r) {
    PlatformSaveLock* lock = r->lock;
    uint64_t from = kJournalHeaderSize + r->oldSize;
    uint64_t size = NewContentSize(r);
    // From the rename on, the journal is the file's content until the
    // rewrite is done. Where something else keeps the name from being used
    // (a folder planted there, a sticky folder's entry of another user), a
    // save that holds the lock goes ahead without it: a crash then leaves
    // the file torn, but nobody else can make the save fail. A save without
    // the lock has nothing else that keeps it apart from another such save,
    // so it fails with the file unchanged rather than rewrite it alongside
    // another.
    JournalName taken = NameTemporaryAsJournal(r->temp);
    if (taken == JournalNameBlocked && !LockHeld(lock)) {
        Discard(r);
        return PlatformCommitFailed;
    }
    if (taken == JournalNameStartAgain) {
        Discard(r);
        return PlatformCommitFileAppeared;
    }
    bool journal = taken == JournalNameMine;
    if (journal)
        SyncFolderOf(lock);
    SaveHandle source = TemporaryHandle(r->temp);
    RewriteOutcome outcome = RewriteFrom(source, from, size, LockedFileHandle(lock));
    if (outcome == FileTorn && WriteBack(LockedFileHandle(lock), r->oldBytes, r->oldSize))
        outcome = FileUntouched;
    if (outcome == Rewritten)
        MarkLockedFileChanged(lock); // while the journal's name (or the lock) is still this save's
    int result = outcome == Rewritten ? PlatformCommitted : PlatformCommitFailed;
    if (outcome == FileTorn && journal) {
        // Neither the new nor the old content could be written: the journal
        // holds the whole new content, which loads read and the next save
        // finishes. That is what the file now stands for.
        result = PlatformCommitted;
    } else if (!RemoveTemporary(r->temp, "unlink journal") && journal) {
        // A journal that cannot be removed must never stand for the file
        // again: its header is voided. (Should that fail too, it still
        // changes nothing a load reads: after an undo the file holds the old
        // content, which a journal never stands for, and after a rewrite it
        // holds the new content the journal holds.)
        static const unsigned char kVoid[kJournalHeaderSize] = {};
        if (WriteAllAt(source, kVoid, sizeof kVoid, 0, "void journal"))
            Flush(source, "fsync journal");
    } else {
        SyncFolderOf(lock);
    }
    CloseTemporary(r->temp);
    Free(r);
    return result;
}

} // namespace

PendingRewrite FinishPendingRewrite(PlatformSaveLock* lock) {
    // A journal of a save that is still running (one that a reader's lock
    // kept from the save lock, or that holds it while this one could not
    // get it) is that save's to finish: this one waits for it.
    if (PendingJournalOfARunningSave(lock))
        return PendingRewriteRunning;
    SaveHandle journal{};
    uint64_t from = 0, size = 0;
    switch (OpenPendingJournalOf(lock, &journal, &from, &size)) {
    case NoJournal:
        return PendingRewriteFinished;
    case JournalStale:
        // Of a rewrite of another file (one that had the file's number
        // before), or content changed since: never applied; removed where
        // the folder lets the caller.
        RemovePendingJournal(lock);
        return PendingRewriteFinished;
    case JournalStands:
        break;
    }
    bool ok = RewriteFrom(journal, from, size, LockedFileHandle(lock)) == Rewritten;
    ClosePendingJournal(journal);
    if (ok) {
        // Where it cannot be removed (a sticky folder, another's file), it
        // still fits the file as it now is; the next change makes it stale.
        RemovePendingJournal(lock);
        SyncFolderOf(lock);
        ok = RefreshLockedFile(lock);
    }
    return ok ? PendingRewriteFinished : PendingRewriteFailed;
}

PlatformReplacement* PlatformBeginReplacement(PlatformSaveLock* lock) {
    if (!lock)
        return nullptr;
    bool exists = LockedFileExists(lock);
    // A rename would replace the file whatever its permissions say, so ask
    // first. (The lock opened the file for writing, so the caller may write
    // it.)
    if (exists && LockedFileReadOnly(lock))
        return nullptr;
    // One allocation holds the transaction and its temporary file's state.
    constexpr size_t kAlign = alignof(std::max_align_t);
    constexpr size_t kHead = (sizeof(PlatformReplacement) + kAlign - 1) / kAlign * kAlign;
    auto* r = static_cast<PlatformReplacement*>(std::calloc(1, kHead + kSaveTemporarySize));
    if (!r)
        return nullptr;
    SaveTemporary* temp = StartTemporary(lock, reinterpret_cast<unsigned char*>(r) + kHead);
    if (!temp) {
        std::free(r);
        return nullptr;
    }
    r->lock = lock;
    r->temp = temp;
    r->exists = exists;
    // Under the save lock the usual temporary name is this save's own: what
    // a killed save left there is removed, and only then is the folder
    // searched for other leftovers, so that a save in a folder of many
    // files stays cheap. Anything else at that name (a folder, a link,
    // another user's file) may have been planted by whoever can create
    // files in the folder: the name is cleared where the saver may remove
    // what is there, and otherwise it costs this save one more try under a
    // random name; neither ever starts a search of the folder. A save that
    // holds no lock (a new file, or a reader's lock in the way) may meet
    // another save at that name, and takes a random name, so that a locked
    // save never takes its file for a killed save's leftover.
    bool held = LockHeld(lock);
    if (held && ClearUsualTemporary(lock))
        RemoveLeftovers(lock);
    TemporaryCreation created = TemporaryNameTaken;
    for (int attempt = held ? 0 : 1; attempt < 100 && created == TemporaryNameTaken; ++attempt)
        created = CreateTemporary(temp, attempt);
    if (created != TemporaryCreated) {
        Discard(r);
        return nullptr;
    }
    if (exists) {
        r->inPlace = LockedFileHasOtherNames(lock) || !GiveTemporaryIdentity(temp);
        if (r->inPlace) {
            GiveTemporaryReadRights(temp);
            if (!StartJournal(r)) {
                Discard(r);
                return nullptr;
            }
        }
    }
    return r;
}

int PlatformWriteReplacement(PlatformReplacement* r, const void* data, size_t size) {
    if (!r || r->failed)
        return 1;
    if (!Append(r, data, size))
        r->failed = true;
    return r->failed ? 1 : 0;
}

int PlatformCommitReplacement(PlatformReplacement* r) {
    if (!r)
        return PlatformCommitFailed;
    bool ok = !r->failed && (!r->inPlace || FinishJournal(r)) && Flush(TemporaryHandle(r->temp), "fsync temporary");
    if (ok && r->exists && !r->inPlace)
        ok = PrepareTemporaryForRename(r->temp);
    if (ok && (!TemporaryStillMine(r->temp) || (r->exists && !NameStillTheFileRead(r->lock)))) {
        // A save that only readers' locks kept from the lock may have
        // replaced the file since it was read, or removed what it took for a
        // killed save's leftover; so may one that got no lock while this one
        // held it (the readers let go of the file in between), or one that
        // had let go of the file's handle for its rename: this one starts
        // again from what that one wrote.
        Discard(r);
        return PlatformCommitFileAppeared;
    }
    if (!ok) {
        Discard(r);
        return PlatformCommitFailed;
    }
    if (r->inPlace)
        return CommitInPlace(r);
    int result = CommitTemporaryByRename(r->temp);
    if (result == kCommitInPlaceInstead) {
        if (TurnIntoJournal(r))
            return CommitInPlace(r);
        result = PlatformCommitFailed;
    }
    if (result != PlatformCommitted) {
        Discard(r);
        return result;
    }
    CloseTemporary(r->temp);
    SyncFolderOf(r->lock);
    Free(r);
    return PlatformCommitted;
}

void PlatformAbandonReplacement(PlatformReplacement* r) {
    if (r)
        Discard(r);
}
