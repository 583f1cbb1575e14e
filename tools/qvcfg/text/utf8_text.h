// UTF-8 as qvcfg's JSON needs it: a file name is written as a JSON string
// when its bytes are UTF-8, and by its bytes otherwise, so that a reader
// always gets the name of the real file.
#pragma once

#include <cstdint>
#include <string>

// The length of the well-formed UTF-8 sequence at text[at] (1 to 4; no
// overlong forms, surrogates or code points past U+10FFFF), or 0.
size_t Utf8SequenceLength(const std::string& text, size_t at);
bool IsUtf8(const std::string& text);

// Appends code point code (at most U+10FFFF, not a surrogate) as UTF-8.
void AppendUtf8(std::string* out, uint32_t code);

// Standard base64 (RFC 4648, with padding).
std::string Base64(const std::string& bytes);
