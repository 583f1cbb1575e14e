/*
 * Loads a settings file with inih, which calls the handler for each name and value it parses. The
 * handler passes over other sections, looks the name up in the key table and has the text
 * converted straight into the record at the row's offset. Unknown keys are ignored, and fields
 * whose keys are absent keep their earlier values.
 */
#include "peers.h"

#include "settings/settings_key_table_hosts.h"

#include <ini.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>
#include <unordered_map>

const SettingsKeyRow* PeerFindRow(const char* key) {
    // Built on the first call and kept, so later lookups only lower-case the key and hash it. The
    // map holds pointers into the key table, not copies of its rows.
    static const std::unordered_map<std::string, const SettingsKeyRow*> rows = [] {
        std::unordered_map<std::string, const SettingsKeyRow*> m;
        for (const SettingsKeyRow& row : SettingsKeyTable) {
            std::string k = row.key;
            for (char& c : k)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            m[k] = &row;
        }
        return m;
    }();
    std::string k = key;
    for (char& c : k)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto it = rows.find(k);
    return it == rows.end() ? nullptr : it->second;
}

void PeerStoreValue(const SettingsKeyRow& row, const char* text, unsigned char* record) {
    size_t size = SettingsElementSize(row);
    auto store = [&](int index, const char* element, char** end) {
        unsigned char* at = record + row.offset + size * static_cast<size_t>(index);
        if (size == 8) {
            double v = std::strtod(element, end);
            std::memcpy(at, &v, 8);
        } else {
            // Base 0 lets the prefix choose the base: "0x10" gives 16.
            long v = std::strtol(element, end, 0);
            if (size == 1)
                *at = static_cast<unsigned char>(v);
            else {
                auto v32 = static_cast<int32_t>(v);
                std::memcpy(at, &v32, 4);
            }
        }
    };
    if (row.elementCount == 1) {
        char* end;
        store(0, text, &end);
        return;
    }
    // A list without an opening brace leaves the record untouched.
    const char* p = std::strchr(text, '{');
    if (!p)
        return;
    ++p;
    // For "{16,8}" the first pass stores 16 and stops at the comma, which is skipped, and the
    // second stores 8 and stops at the brace. Elements beyond those in the text keep their values.
    for (int i = 0; i < row.elementCount && *p && *p != '}'; ++i) {
        char* end;
        store(i, p, &end);
        p = end;
        while (*p == ',' || *p == ' ')
            ++p;
    }
}

namespace {

int Handler(void* user, const char* section, const char* name, const char* value) {
    // Returning 1 tells inih to carry on, here and for unknown keys alike.
    if (strcasecmp(section, "ZOD IZE Settings") != 0)
        return 1;
    if (const SettingsKeyRow* row = PeerFindRow(name))
        PeerStoreValue(*row, value, static_cast<unsigned char*>(user));
    return 1;
}

} // namespace

bool InihLoad(const std::string& path, EncoderSettings* record) {
    // inih returns a positive line number for a syntax error and a negative number when it cannot
    // open the file, so only the latter kind fails the load.
    return ini_parse(path.c_str(), Handler, record) >= 0;
}
