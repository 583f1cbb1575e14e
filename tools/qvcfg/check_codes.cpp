/*
 * Keeps the codes of check, each with a one-line explanation, and answers whether a given text is
 * one of them. IsCheckCode walks the table from its first row, bounded by the count taken from the
 * table itself.
 */
#include "qvcfg/check_codes.h"

#include <cstring>

// The lookup compares the code alone: rewording an explanation does not affect it, while a renamed
// code is no longer recognised under its old name.
const CheckCode kCheckCodes[] = {
    // The file as a whole.
    {"no-section", "no [ZOD IZE Settings] section: nothing is loaded"},
    {"bom", "byte-order mark at the start: read as part of the first line"},
    {"long-line", "line longer than the module reads: never a key or a header"},
    // Section headers.
    {"indented-header", "white space before '[': not a section header"},
    {"section-name-blanks", "blanks inside a header's brackets are part of the name"},
    {"section-again", "[ZOD IZE Settings] given a second time"},
    // Key lines.
    {"indented-comment", "white space before '#': not a comment, a save drops it"},
    {"outside-section", "a known key outside [ZOD IZE Settings]: ignored"},
    {"unknown-key", "a key the module does not know"},
    {"duplicate-key", "a key given again: only the first is read"},
    // Values.
    {"no-value", "a key without a value"},
    {"bad-number", "not wholly a number of the key's type and range"},
    {"not-a-list", "an array key whose value is not a brace list"},
    {"text-after-list", "text after a list's '}': ignored"},
    {"too-many-elements", "more elements than the array holds: the rest ignored"},
    {"too-few-elements", "fewer elements than the array holds: the others keep the host's values"},
    // The file could not be checked (exit code 2).
    {"unreadable", "the file could not be read: missing, a folder, a FIFO, a device, no permission"},
    {"not-settings-file", "the name does not end in .cfg or .ini"},
};

// The table has no end row, so a loop over it needs this count, which follows added or removed
// rows by itself.
const size_t kCheckCodeCount = sizeof kCheckCodes / sizeof kCheckCodes[0];

// The text must be null-terminated and not a null pointer, as strcmp reads it. The match is exact:
// "bom" is found, "BOM" and "bo" are not.
bool IsCheckCode(const char* code) {
    for (size_t i = 0; i < kCheckCodeCount; ++i)
        if (std::strcmp(kCheckCodes[i].code, code) == 0)
            return true;
    return false;
}
