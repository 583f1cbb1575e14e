// The same jobs done with the INI libraries a developer would otherwise
// reach for: inih (parse and convert the 133 values into the record) and
// SimpleIni (load, read the 133 values; save: load, set the 133 values,
// write the text durably like the module does).
#pragma once

#include "qv_config_avc_mfx.h"

#include <string>

bool InihLoad(const std::string& path, EncoderSettings* record);
bool SimpleIniLoad(const std::string& path, EncoderSettings* record);
bool SimpleIniSave(const std::string& path, const EncoderSettings* record);

// Conversions the peers share, written the way such code usually is
// (strtol, strtod, snprintf).
struct SettingsKeyRow;
void PeerStoreValue(const SettingsKeyRow& row, const char* text, unsigned char* record);
std::string PeerFormatValue(const SettingsKeyRow& row, const unsigned char* record);
// The row of a key, matched ignoring case; null for other keys.
const SettingsKeyRow* PeerFindRow(const char* key);
