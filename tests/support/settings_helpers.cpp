/*
 * Builds the settings records that tests save and load, and gets the load and save callbacks by
 * casting what ZODIzeConfigGetAPIExt returns for a function id. One table of inclusive byte ranges
 * drives both the offset check and the filling of a record, so the two agree on which bytes are
 * persisted.
 */
#include "support/settings_helpers.h"

#include <cstring>

const ByteRun kPersistedRuns[16] = {
    {0, 139},     {152, 179},   {256, 271},   {1804, 1811}, {2212, 2219}, {2244, 2255},
    {2312, 2371}, {2836, 2927}, {2940, 2959}, {4100, 4123}, {4316, 4331}, {4716, 4747},
    {5116, 5131}, {5492, 5535}, {6048, 6067}, {6468, 6727},
};

bool IsPersistedByte(size_t offset) {
    for (const ByteRun& run : kPersistedRuns)
        if (offset >= run.first && offset <= run.last)
            return true;
    return false;
}

CanaryRecord::CanaryRecord(unsigned char fill) : bytes(8192, fill) {}

QvLoadSettingsFileFn ExportedLoad() {
    return reinterpret_cast<QvLoadSettingsFileFn>(ZODIzeConfigGetAPIExt(QV_FUNCTION_LOAD_SETTINGS));
}

QvSaveSettingsFileFn ExportedSave() {
    return reinterpret_cast<QvSaveSettingsFileFn>(ZODIzeConfigGetAPIExt(QV_FUNCTION_SAVE_SETTINGS));
}

EncoderSettings FullySetRecord() {
    EncoderSettings r;
    std::memset(&r, 0, sizeof r);
    // Every int field gets its own value: walk the record's int-sized slots in
    // the persisted runs, skipping the double at 32 and the byte lists.
    auto* bytes = reinterpret_cast<unsigned char*>(&r);
    int32_t next = -40;
    for (const ByteRun& run : kPersistedRuns) {
        // Since last is inclusive, a slot needs offset + 3 <= last: the run 0 to 139 ends with the
        // slot at 136. In the final run the bound leaves the slots 6468 to 6500.
        for (size_t offset = run.first; offset + 3 <= run.last && offset < 6504; offset += 4) {
            if (offset == 32 || offset == 36)
                continue;
            // Distinct steps give distinct values, from -40 * 7919 + 13 = -316747 upwards, and
            // none is 0, so a field that was not carried over stands out.
            int32_t value = next * 7919 + 13;
            std::memcpy(bytes + offset, &value, 4);
            ++next;
        }
    }
    r.frame_rate = 23.976;
    uint8_t* lists[] = {r.intra_y_4x4_scaling_list, r.intra_cb_4x4_scaling_list, r.intra_cr_4x4_scaling_list,
                        r.inter_y_4x4_scaling_list, r.inter_cb_4x4_scaling_list, r.inter_cr_4x4_scaling_list};
    for (int l = 0; l < 6; ++l)
        for (int i = 0; i < 16; ++i)
            lists[l][i] = static_cast<uint8_t>(l * 16 + i * 3 + 1);
    for (int i = 0; i < 64; ++i) {
        r.intra_y_8x8_scaling_list[i] = static_cast<uint8_t>(100 + i);
        r.inter_y_8x8_scaling_list[i] = static_cast<uint8_t>(255 - i);
    }
    return r;
}
