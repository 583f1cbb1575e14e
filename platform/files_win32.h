// Helpers shared by the Windows file functions (reading, the save lock and
// the durable replacement). Only the platform layer includes this header.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

// Paths reach the module as 8-bit text in the system's ANSI code page, the
// same convention as the "A" functions of the Windows API. Returns a heap
// copy in UTF-16, or null.
wchar_t* WidePath(const char* path);

// Whether the last component names a device (CON, PRN, AUX, NUL, COM1 to
// COM9, LPT1 to LPT9, CONIN$, CONOUT$, with any extension: COM1.cfg is the
// serial port), or the path lies in the device namespace (\\.\).
bool IsDeviceName(const wchar_t* path);

// The file that a path finally names: for a symbolic link, its target, so
// that the link stays a link. A heap string (a copy of path when it is no
// link), or null.
wchar_t* FinalPath(const wchar_t* path);

// CreateFileW, retried for a few hundred milliseconds while another process
// (a virus scanner, a backup tool, an editor) holds the file without sharing.
HANDLE OpenSharedRetrying(const wchar_t* path, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security,
                          DWORD disposition, DWORD flags);
// The same retry for MoveFileExW.
bool MoveRetrying(const wchar_t* from, const wchar_t* to, DWORD flags);
bool IsSharingError(DWORD error);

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

// The path a save lock was taken for (the replacement and the locked read
// work on it).
struct PlatformSaveLock;
const char* SaveLockPath(const PlatformSaveLock* lock);

// Whether a pending sibling (open as sibling) may stand for the file (open
// as fileHandle, information file): a file on the file's volume with one
// link, owned by the file's owner, the caller or the administrators. Loads
// and saves ask the same.
bool PendingSiblingUsable(HANDLE sibling, HANDLE fileHandle, const BY_HANDLE_FILE_INFORMATION& file);
