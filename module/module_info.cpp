/*
 * Answers an information request by finding the item number in a constant table and copying that
 * row's bytes into the caller's buffer.
 */
#include "module/module_info.h"
#include "version/qv_version.h"

#include <cstring>

namespace {

struct InfoItemRow {
    uint32_t item;
    const void* bytes;
    size_t size; // exactly what is written: texts carry no terminator
};

const int32_t kZero = 0;
const int32_t kOne = 1;
const char kDescription[] = "Quorvex AVC/H.264 MFX Encoder Configuration Module";
const char kVersion[] = QV_MODULE_VERSION_TEXT;
// A fixed literal, whatever platform the module is built for.
const char kPlatform[] = "QVPLATFORM_IA32";

const InfoItemRow kInfoItems[] = {
    {QV_INFO_DESCRIPTION, kDescription, sizeof kDescription - 1},
    {QV_INFO_ZERO, &kZero, sizeof kZero},
    {QV_INFO_ONE, &kOne, sizeof kOne},
    {QV_INFO_VERSION, kVersion, sizeof kVersion - 1},
    {QV_INFO_PLATFORM, kPlatform, sizeof kPlatform - 1},
};

// Callers may size their buffer by this constant, so a change to the description's length must
// change it too: 51 array bytes less the terminator give 50.
static_assert(sizeof kDescription - 1 == QV_INFO_MAX_BYTES, "item 1 is the longest");

} // namespace

extern "C" int QV_CONFIG_CALL GetModuleInfo(uint32_t item, void* buffer) {
    if (!buffer)
        return 1;
    for (const InfoItemRow& row : kInfoItems) {
        if (row.item == item) {
            // No buffer size is passed in, so the caller must have room for the whole item, such
            // as 4 bytes for item 2.
            std::memcpy(buffer, row.bytes, row.size);
            return 0;
        }
    }
    // An unlisted item, such as 0 or 6, leaves the buffer untouched.
    return 1;
}
