// The settings pass: moves all fields of the key table between one settings
// file and the caller's EncoderSettings record.
#pragma once

// mode "load": reads the file and stores every key found in the section
// "ZOD IZE Settings" into the record; keys the file lacks keep their values.
// Returns 0 when all 133 keys were found, 1 otherwise (also for a missing or
// one-line file, which leaves the record untouched), and
// kSettingsFileUnreadable for a file that exists but cannot be read whole
// (no permission, a read error, no regular file) or holds a text the format
// cannot carry (UTF-16, a zero byte), which leaves the record untouched as
// well.
//
// mode "save": reads the file (a missing one starts from "# config file"),
// sets all 133 keys and puts the result in place of the file, keeping its
// other lines and sections. Returns 0 when the new file is in place; 1 when
// the file exists but could not be read whole, or the new content could not
// be built or put in place, and the file is then left as it was.
//
// settings must hold at least 6728 bytes; only the table's fields are read or
// written.
int TransferAllSettings(const char* mode, const char* path, void* settings);
constexpr int kSettingsFileUnreadable = 2;

struct ConfigInputStream;

// The load of TransferAllSettings, from a stream: one pass over the lines,
// keeping none of them.
int LoadSettingsFromStream(ConfigInputStream* stream, void* settings);

// The load of TransferAllSettings from a stream, whatever it reads (a file,
// or bytes held in memory): LoadSettingsFromStream, returning
// kSettingsFileUnreadable when the stream could not be read whole or holds a
// text the format cannot carry.
int LoadSettingsFromStreamWhole(ConfigInputStream* stream, void* settings);
