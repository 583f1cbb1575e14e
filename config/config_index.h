// A lookup index of one section of a document, so that finding or setting
// each of n keys costs a hash probe instead of a walk over all m lines.
// It gives exactly the answers of the walks: the first match in file order
// for a find (over every occurrence of the section), the first match in the
// first occurrence for a set.
#pragma once

#include "config/config_document.h"

struct ConfigIndex;

void ConfigIndexFree(ConfigIndex* index);

// The document's index, built for section if it serves another section or
// none yet; null when memory cannot be had (callers then walk).
ConfigIndex* ConfigIndexFor(ConfigDocument* document, const char* section);

// Forgets the tables (kept blocks stay): the chain changed behind the index.
void ConfigIndexInvalidate(ConfigDocument* document);

ConfigLine* ConfigIndexFind(ConfigIndex* index, const char* key);
int ConfigIndexSet(ConfigIndex* index, const char* section, const char* key, const char* value);

// The same lookups by walking the chain from its first line, without the
// index. ConfigDocumentFind and ConfigDocumentSet fall back on them when the
// index cannot be built; tests and the fuzzer compare the two.
const char* ConfigDocumentFindByWalk(ConfigDocument* document, const char* section, const char* key);
int ConfigDocumentSetByWalk(ConfigDocument* document, const char* section, const char* key, const char* value);
