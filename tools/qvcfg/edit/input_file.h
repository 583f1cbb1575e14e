// Reading a preset whole, for the commands that look at a file's bytes.
// A path that is not a regular file (a folder, a FIFO, a device) is refused
// from what the file system says about it, before anything could block: a
// FIFO is opened without waiting for a writer and never read.
#pragma once

#include <string>

// The name that messages give standard input.
constexpr const char* kStandardInputName = "<stdin>";

// The name of path in messages: "<stdin>" for "-", else path itself.
std::string PresetDisplayName(const std::string& path);

// Reads the file at path whole into bytes; path "-" reads standard input to
// its end. False with a one-line reason ("PATH: permission denied", "PATH:
// is a folder", ...) in error.
bool ReadPresetFile(const std::string& path, std::string* bytes, std::string* error);
