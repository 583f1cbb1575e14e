// The value parsers over a terminated text, for the hosts in this tree (the
// document, qvcfg, the tests and the fuzzer), whose values are C strings.
// The module reads values where they lie in the file's bytes, by length
// (value_text.h); each form here measures the text and calls that one, so
// the rules stay in one place. The module does not ship these.
#pragma once

#include "config/value_list.h"
#include "config/value_text.h"

#include <cstdint>

int32_t ParseIntegerText(const char* text);
int64_t ParseInteger64Text(const char* text);
double ParseDecimalText(const char* text);
void ParseValueElement(const char* text, const ValueTypeRow& row, void* element);
void LoadScalarText(const char* text, const ValueTypeRow& row, void* storage);
int32_t ParseArrayValueInto(const char* text, const ValueTypeRow& row, void* storage, int32_t capacity);
bool ListBody(const char* text, ListCursor* body);
