// Reading a preset whole, for the commands that need its exact bytes.
#pragma once

#include <string>

// Reads the file at path ("-": standard input) whole into bytes. Refuses a
// folder, a FIFO or a device without blocking on it, and a file that cannot
// be read to its end. False with a one-line reason that names the path.
bool ReadPresetFile(const std::string& path, std::string* bytes, std::string* error);
