/*
 * Loads and saves settings with SimpleIni, going through the key table row by row. A load parses
 * the whole file, then converts the values it finds. A save parses the file again, so that its
 * other sections and keys are carried over, sets each table key to text formatted from the record,
 * and hands the complete text to the durable write.
 */
#include "bench_files.h"
#include "peers.h"

#include "settings/settings_key_table_hosts.h"

// Settings files are 8-bit text: no character-set conversion.
#define SI_NO_CONVERSION
#include <SimpleIni.h>

#include <cstdio>
#include <cstring>

std::string PeerFormatValue(const SettingsKeyRow& row, const unsigned char* record) {
    size_t size = SettingsElementSize(row);
    // Arrays are written in braces and single values bare: three ints 1, 2 and 3 become "{1,2,3}",
    // and a lone double 0.5 becomes "0.5000000000".
    std::string out = row.elementCount > 1 ? "{" : "";
    for (int i = 0; i < row.elementCount; ++i) {
        const unsigned char* at = record + row.offset + size * static_cast<size_t>(i);
        char text[64];
        if (size == 8) {
            double v;
            // The field is copied out because its address in the byte record is not assumed to be
            // aligned for the type.
            std::memcpy(&v, at, 8);
            std::snprintf(text, sizeof text, "%.10f", v);
        } else if (size == 1) {
            std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(*at));
        } else {
            int32_t v;
            std::memcpy(&v, at, 4);
            std::snprintf(text, sizeof text, "%d", v);
        }
        if (i)
            out += ",";
        out += text;
    }
    return row.elementCount > 1 ? out + "}" : out;
}

bool SimpleIniLoad(const std::string& path, EncoderSettings* record) {
    CSimpleIniA ini;
    if (ini.LoadFile(path.c_str()) < 0)
        return false;
    auto* bytes = reinterpret_cast<unsigned char*>(record);
    for (const SettingsKeyRow& row : SettingsKeyTable)
        if (const char* value = ini.GetValue(kSettingsSection, row.key))
            PeerStoreValue(row, value, bytes);
    return true;
}

bool SimpleIniSave(const std::string& path, const EncoderSettings* record) {
    CSimpleIniA ini;
    if (ini.LoadFile(path.c_str()) < 0)
        return false;
    auto* bytes = reinterpret_cast<const unsigned char*>(record);
    for (const SettingsKeyRow& row : SettingsKeyTable)
        ini.SetValue(kSettingsSection, row.key, PeerFormatValue(row, bytes).c_str());
    std::string text;
    // Saving into a string first keeps the disk work in WriteDurably, the same routine that times
    // the durable write limit.
    if (ini.Save(text) < 0)
        return false;
    return WriteDurably(path, text);
}
