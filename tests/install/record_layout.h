/* The host's compiler lays the record out as the module expects, whatever
   the width of the build: these are byte offsets of the settings file's
   record and must not move. */
#ifndef QV_INSTALL_RECORD_LAYOUT_H
#define QV_INSTALL_RECORD_LAYOUT_H

#include <stddef.h>

#include "qv_config_avc_mfx.h"

_Static_assert(sizeof(EncoderSettings) == QV_ENCODER_SETTINGS_MIN_SIZE, "the record is 6728 bytes");
_Static_assert(offsetof(EncoderSettings, frame_rate) == 32, "frame_rate at 32");
_Static_assert(offsetof(EncoderSettings, num_reference_frames) == 40, "after the double, at 40");
_Static_assert(offsetof(EncoderSettings, bit_rate) == 80, "bit_rate at 80");
_Static_assert(offsetof(EncoderSettings, max_frame_size) == 160, "max_frame_size at 160");
_Static_assert(offsetof(EncoderSettings, intra_y_4x4_scaling_list) == 6504, "first 4x4 list at 6504");
_Static_assert(offsetof(EncoderSettings, inter_y_8x8_scaling_list) == 6664, "the last list at 6664");

#endif
