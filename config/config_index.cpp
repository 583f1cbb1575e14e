#include "config/config_index.h"

#include "config/ascii.h"
#include "config/config_heap.h"

#include <cstdint>
#include <cstring>

namespace {

// One key of the section: the line a find returns (first in file order in
// any occurrence) and the line a set changes (first in the first
// occurrence, null when that occurrence lacks the key).
struct IndexEntry {
    ConfigLine* found;
    ConfigLine* settable;
};

struct KeptBlock {
    KeptBlock* next;
    void* block;
};

} // namespace

struct ConfigIndex {
    ConfigDocument* document;
    bool built;
    char section[kConfigTextCapacity];
    ConfigLine* firstHeader;  // the first occurrence's header, or null
    ConfigLine* firstEnd;     // the last line of the first occurrence
    ConfigLine* tail;         // the last line of the document
    IndexEntry* entries;      // open addressing, capacity a power of two
    size_t capacity;
    size_t used;
    KeptBlock* kept;
};

namespace {

uint32_t HashKey(const char* key) {
    uint32_t h = 2166136261u;
    for (; *key; ++key)
        h = (h ^ FoldAsciiCase(*key)) * 16777619u;
    return h;
}

IndexEntry* Slot(ConfigIndex* index, const char* key) {
    size_t mask = index->capacity - 1;
    for (size_t i = HashKey(key) & mask;; i = (i + 1) & mask) {
        IndexEntry* e = &index->entries[i];
        if (!e->found || EqualIgnoringAsciiCase(e->found->name, key))
            return e;
    }
}

bool Grow(ConfigIndex* index) {
    size_t capacity = index->capacity ? index->capacity * 2 : 256;
    auto* entries = static_cast<IndexEntry*>(ConfigHeapAllocZeroed(capacity * sizeof(IndexEntry)));
    if (!entries)
        return false;
    IndexEntry* old = index->entries;
    size_t oldCapacity = index->capacity;
    index->entries = entries;
    index->capacity = capacity;
    for (size_t i = 0; i < oldCapacity; ++i)
        if (old[i].found)
            *Slot(index, old[i].found->name) = old[i];
    ConfigHeapFree(old);
    return true;
}

// The slot for key, with room for one more entry; null without memory. An
// empty slot (found null) becomes an entry once its caller fills it.
IndexEntry* Entry(ConfigIndex* index, const char* key) {
    if ((index->used + 1) * 2 > index->capacity && !Grow(index))
        return nullptr;
    return Slot(index, key);
}

void DropTables(ConfigIndex* index) {
    ConfigHeapFree(index->entries);
    index->entries = nullptr;
    index->capacity = 0;
    index->used = 0;
    index->built = false;
}

bool Build(ConfigIndex* index, const char* section) {
    DropTables(index);
    std::strcpy(index->section, section);
    index->firstHeader = nullptr;
    index->firstEnd = nullptr;
    bool inside = false;
    bool inFirst = false;
    ConfigLine* line = index->document;
    for (;; line = line->next) {
        if (line->kind == SectionLine) {
            inside = EqualIgnoringAsciiCase(line->name, section);
            inFirst = inside && !index->firstHeader;
            if (inFirst)
                index->firstHeader = index->firstEnd = line;
        } else if (inside) {
            if (inFirst)
                index->firstEnd = line;
            if (line->kind != LongLine) {
                IndexEntry* e = Entry(index, line->name);
                if (!e) {
                    DropTables(index);
                    return false;
                }
                if (!e->found) {
                    e->found = line;
                    e->settable = inFirst ? line : nullptr;
                    ++index->used;
                }
            }
        }
        if (!line->next)
            break;
    }
    index->tail = line;
    index->built = true;
    return true;
}

bool FitsField(const char* text) {
    return std::strlen(text) < kConfigTextCapacity;
}

} // namespace

void ConfigIndexFree(ConfigIndex* index) {
    if (!index)
        return;
    DropTables(index);
    for (KeptBlock* k = index->kept; k;) {
        KeptBlock* next = k->next;
        ConfigHeapFree(k->block);
        ConfigHeapFree(k);
        k = next;
    }
    ConfigHeapFree(index);
}

namespace {

ConfigIndex* IndexObject(ConfigDocument* document) {
    if (!document->index) {
        document->index = static_cast<ConfigIndex*>(ConfigHeapAllocZeroed(sizeof(ConfigIndex)));
        if (document->index)
            document->index->document = document;
    }
    return document->index;
}

} // namespace

ConfigIndex* ConfigIndexFor(ConfigDocument* document, const char* section) {
    if (!FitsField(section))
        return nullptr;
    ConfigIndex* index = IndexObject(document);
    if (!index)
        return nullptr;
    if (index->built && EqualIgnoringAsciiCase(index->section, section))
        return index;
    return Build(index, section) ? index : nullptr;
}

void ConfigIndexInvalidate(ConfigDocument* document) {
    if (document->index)
        DropTables(document->index);
}

ConfigLine* ConfigIndexFind(ConfigIndex* index, const char* key) {
    if (!index->used)
        return nullptr;
    IndexEntry* e = Slot(index, key);
    return e->found;
}

int ConfigIndexSet(ConfigIndex* index, const char* section, const char* key, const char* value) {
    IndexEntry* e = Entry(index, key);
    if (!e)
        return 1;
    if (e->settable) {
        ConfigLineSetValue(e->settable, value);
        return 0;
    }
    ConfigLine* header = nullptr;
    if (!index->firstHeader && !(header = NewSectionLine(section, nullptr)))
        return 1;
    ConfigLine* line = NewKeyLine(key, value, nullptr);
    if (!line) {
        ConfigHeapFree(header);
        return 1;
    }
    if (!e->found)
        ++index->used;
    if (header) {
        index->tail->next = header;
        index->firstHeader = index->firstEnd = index->tail = header;
    }
    line->next = index->firstEnd->next;
    index->firstEnd->next = line;
    if (index->tail == index->firstEnd)
        index->tail = line;
    index->firstEnd = line;
    // The new line lies in the first occurrence, before any copy of the key in
    // a later one, so it is also what a find answers from now on.
    e->found = line;
    e->settable = line;
    return 0;
}

int ConfigDocumentRetain(ConfigDocument* document, void* block) {
    ConfigIndex* index = document ? IndexObject(document) : nullptr;
    auto* kept = index ? static_cast<KeptBlock*>(ConfigHeapAlloc(sizeof(KeptBlock))) : nullptr;
    if (!kept) {
        ConfigHeapFree(block);
        return 1;
    }
    kept->block = block;
    kept->next = index->kept;
    index->kept = kept;
    return 0;
}
