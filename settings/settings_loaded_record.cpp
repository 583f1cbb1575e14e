#include "settings/settings_loaded_record.h"
#include "settings/settings_pass.h"

#include <cstdint>

namespace {

// Each exact rate is what 24, 30 or 60 divided by 1.001 gives in double
// arithmetic (for 29.97 and 59.94 one step above the double nearest to
// 30000/1001 and 60000/1001).
struct FrameRateRow {
    int32_t hundredths; // the rate times 100, truncated
    double exact;
};

const FrameRateRow kFrameRates[] = {
    {2397, 23.976023976023978},
    {2398, 23.976023976023978},
    {2997, 29.970029970029973},
    {5994, 59.940059940059946},
};

} // namespace

void NormalizeFrameRate(EncoderSettings* settings) {
    double scaled = settings->frame_rate * 100.0;
    // Not a number, or outside the 32-bit range: matches no row.
    if (!(scaled > -2147483649.0 && scaled < 2147483648.0))
        return;
    auto hundredths = static_cast<int32_t>(scaled); // truncates toward zero
    for (const FrameRateRow& row : kFrameRates) {
        if (row.hundredths == hundredths) {
            settings->frame_rate = row.exact;
            return;
        }
    }
}

int FinishSettingsLoad(int passResult, EncoderSettings* settings) {
    // A file that exists but cannot be read whole fails: a host that went on
    // to change a value and save would write the record's other values over
    // the user's settings.
    if (passResult == kSettingsFileUnreadable)
        return 1;
    NormalizeFrameRate(settings);
    return 0;
}
