// The files the benchmarks work on, and the two limits: reading a file's
// bytes, and writing bytes durably in place of a file.
#pragma once

#include <string>

struct BenchFile {
    std::string path;
    std::string bytes;
    size_t lines = 0;
};

// The work folder (created fresh) and the files in it: the job (the example
// settings file) and the job followed by extraLines lines in other sections.
const std::string& BenchFolder();
BenchFile MakeJobFile(const std::string& name, size_t extraLines);

// Opens, reads the whole file into memory, closes. Returns the bytes read.
size_t ReadWholeFile(const std::string& path, std::string* into);

// Writes bytes to a temporary file beside path, flushes it to disk, renames
// it over path and flushes the folder: what a durable replacement costs.
bool WriteDurably(const std::string& path, const std::string& bytes);
