// One thing that check reports about a file. Every source of findings (the
// settings file's rules, and any further rules over the same bytes) fills
// these records; one place filters and prints them (check_report.h).
#pragma once

#include <string>
#include <vector>

enum class FindingKind {
    Finding, // the file loads, but not as its author probably meant: exit 1
    Stream,  // the stream an encoder makes from the values breaks an H.264 rule: exit 1
    Error,   // the file could not be checked at all: exit 2
};

struct CheckFinding {
    std::string file;    // as the user named it, "<stdin>" for "-"
    int line = 0;        // 1-based; 0 when the finding has no line
    std::string code;    // stable short code, listed in check_codes.cpp
    std::string message; // raw bytes; the printer escapes what is not printable
    FindingKind kind = FindingKind::Finding;
    int column = 0;      // 1-based byte in the line where the finding starts; 0 when none is meaningful
};

// The findings of one file of the run, in line order.
struct CheckedFile {
    std::string file;
    std::vector<CheckFinding> findings;
};
