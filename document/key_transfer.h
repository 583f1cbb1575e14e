// Moving one key between a document and typed storage.
#pragma once

#include "document/config_document.h"

#include <cstdint>

// mode "load": finds the key in the section and stores its parsed value at
// storage; mode "save": formats the value at storage and sets it as the key's
// value text. Modes compare exactly ("Load" is no mode). count is null for a
// scalar; for an array it points at the number of elements of storage (to
// save, or room for when loading) and, after a load that found the key,
// holds the number of elements that the text has (which may be more than
// were stored).
//
// Returns 0 for success; 1 for an unknown mode, a key that is not in the
// section (storage and count untouched), or a save that could not set the
// text (too long for a line, or no memory).
//
// A loaded "str" value, scalar or array element, is the address of text that
// belongs to the document: it stays valid while the document lives and is
// gone once ConfigDocumentFree or ConfigDocumentWrite released it.
int TransferKey(ConfigDocument* document, const char* mode, const char* section, const char* key,
                const char* type, void* storage, int32_t* count);

// The load half of TransferKey once the key's value text (which belongs to
// the document) is found.
int LoadValueText(ConfigDocument* document, const char* text, const char* type, void* storage, int32_t* count);
