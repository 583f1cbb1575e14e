// Helpers shared by the Windows file functions (reading, the save lock and
// the save's primitives). Only the platform layer includes this header.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "platform/fault_seam.h"
#include "platform/journal_format.h"

// Paths reach the module as 8-bit text in the system's ANSI code page, the
// same convention as the "A" functions of the Windows API. Returns a heap
// copy in UTF-16, or null.
wchar_t* WidePath(const char* path);

// Whether the last component names a device (CON, PRN, AUX, NUL, COM1 to
// COM9, LPT1 to LPT9, CONIN$, CONOUT$, with any extension: COM1.cfg is the
// serial port), or the path lies in the device namespace (\\.\).
bool IsDeviceName(const wchar_t* path);

// The final path of the file open as h: for a file opened through a link
// (a Windows link, or a Unix link under Wine), the link's target, so that a
// save replaces the target and the link stays a link. openedAs is the path
// it was opened through. A heap string, or null.
wchar_t* FinalPathOf(HANDLE h, const wchar_t* openedAs);

// CreateFileW, retried for a few hundred milliseconds while another process
// (a virus scanner, a backup tool, an editor) holds the file without sharing.
HANDLE OpenSharedRetrying(const wchar_t* path, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security,
                          DWORD disposition, DWORD flags);
bool IsSharingError(DWORD error);
// Whether path opens the file or folder open as h (its volume and index).
bool SameFileAs(const wchar_t* path, HANDLE h);
// How often a sharing violation is tried again, 10 ms apart.
constexpr int kSharingTries = 30;

// Sibling names beside a settings file (see files_posix.h for the scheme):
// ".<hash>.<zeros or random>.tmp" and ".<index hash>.<file index>.new", 38
// characters.
constexpr size_t kSiblingNameLength = 38;
void SiblingPrefix(const wchar_t* path, wchar_t prefix[19]); // of the last component
// attempt 0 gives the usual name, any other a random one; heap string, or null.
wchar_t* TemporarySiblingPath(const wchar_t* target, int attempt);
wchar_t* PendingSiblingPath(const wchar_t* target, uint64_t fileIndex);
size_t BaseNameOffset(const wchar_t* path);
uint64_t FileIndexOf(const BY_HANDLE_FILE_INFORMATION& info);

// Reads exactly size bytes at offset (the handle's position moves).
bool ReadAt(HANDLE h, void* buffer, size_t size, uint64_t offset);
// Where a read or write at offset starts (a handle opened for synchronous
// use, which the call moves there).
OVERLAPPED AtOffset(uint64_t offset);
// How much of size one ReadFile or WriteFile moves.
DWORD ChunkOf(size_t size);

// A reader over an open handle (taken over: closed with the reader), from
// the handle's position on; size is what PlatformFileSize reports.
struct PlatformFile;
PlatformFile* NewPlatformFile(HANDLE h, long long size = -1); // null: h closed
// The whole file open as h (left open), read from its start into a reader
// that holds the bytes (PlatformTakeHeldBytes); size is what the file held
// when last asked, and the read goes on past it should the file have grown.
// Null when the bytes cannot be read or held.
PlatformFile* ReadWholeIntoPlatformFile(HANDLE h, long long size);

// What loads and saves ask of a file they opened, through the cheap
// information classes: the attributes (a folder, a reparse point such as a
// link), the last write, the size, the number of names and the file index.
// Not GetFileInformationByHandle: it also asks the volume for its serial
// number, which costs a thousand times more under Wine. False for anything
// but a file on disk (a device, a pipe, a folder).
struct DiskFileFacts {
    DWORD attributes;
    LARGE_INTEGER lastWrite;
    long long size;
    uint64_t index;
    DWORD links;
};
bool AskDiskFile(HANDLE h, DiskFileFacts* facts);

// The save lock and what it has opened (save_lock_win32.cpp): the file is
// resolved once, and the read of the old content, an in-place rewrite and
// the same-file check before a replacement all go through these.
struct PlatformSaveLock {
    HANDLE file;                    // the file, for reading and writing; invalid when it did not exist
    BY_HANDLE_FILE_INFORMATION info; // the file as it was when locked (and its old content read); see AskLockedFile
    wchar_t* target;                // its final path: where a replacement puts the new file
    HANDLE folder;                  // target's folder, held so that no one can rename or remove it
    bool volumeAsked;               // whether info holds the volume's serial number
};
// The locked file's state for PlatformSaveLock::info, through AskDiskFile:
// everything a save compares but the volume's serial number, which only
// the binding of a journal needs (asked when a rewrite in place is to
// come). False for anything but a file on disk.
bool AskLockedFile(HANDLE h, BY_HANDLE_FILE_INFORMATION* info);
// Opens path as the save lock does (write access, writes not shared).
HANDLE OpenFileAsSaveLock(const wchar_t* path, DWORD* error);

// The journal's binding to the file open with information info: its volume
// and file index. (The system keeps no birth time that a write leaves alone
// everywhere, so those bytes are zeros; the content check tells a later file
// with the same index.)
JournalBinding BindingOf(const BY_HANDLE_FILE_INFORMATION& info, uint64_t oldSize, uint64_t newSize);

// Looks for the pending sibling of the file open as fileHandle (its final
// path target, its file index), as on Linux (files_posix.h). Only when
// something is at the name is more asked of the file. JournalStands:
// *journal is open on it, positioned at the new content, which is the
// *newSize bytes at *newOffset. fileHandle is left at the file's start.
JournalState OpenPendingJournal(const wchar_t* target, HANDLE fileHandle, uint64_t fileIndex, HANDLE* journal,
                                uint64_t* newOffset, uint64_t* newSize);


// Whether a pending sibling (open as sibling) may stand for the file (open
// as fileHandle, information file): a file on the file's volume with one
// link, owned by the file's owner, the caller or the administrators. Loads
// and saves ask the same.
bool PendingSiblingUsable(HANDLE sibling, HANDLE fileHandle, const BY_HANDLE_FILE_INFORMATION& file);
