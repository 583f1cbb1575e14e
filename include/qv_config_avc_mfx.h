/*
 * qv_config_avc_mfx: the configuration module of the AVC/H.264 MFX encoder.
 *
 * A host loads the module at run time (LoadLibraryW / dlopen), looks up its one
 * export, ZODIzeConfigGetAPIExt, by name (or by ordinal 1 on Windows) and asks it
 * for the operations below by function identifier. Everything here is plain C and
 * uses the C default calling convention (cdecl).
 */
#ifndef QV_CONFIG_AVC_MFX_H
#define QV_CONFIG_AVC_MFX_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define QV_CONFIG_CALL __cdecl
#else
#define QV_CONFIG_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* File name of the module and of its export. */
#define QV_CONFIG_MODULE_FILE_NAME "qv_config_avc_mfx.dll"
#define QV_CONFIG_EXPORT_NAME "ZODIzeConfigGetAPIExt"
#define QV_CONFIG_EXPORT_ORDINAL 1

/* Function identifiers understood by ZODIzeConfigGetAPIExt. */
#define QV_FUNCTION_MODULE_INFO    0x0001u /* yields a QvGetModuleInfoFn */
#define QV_FUNCTION_LOAD_SETTINGS  0x2001u /* yields a QvLoadSettingsFileFn */
#define QV_FUNCTION_SAVE_SETTINGS  0x2002u /* yields a QvSaveSettingsFileFn */
#define QV_FUNCTION_SETTINGS_PAGES 0x2008u /* loads the settings-pages library and
                                              yields its entry point
                                              showZODIzeEncoderPages, or null;
                                              see "Settings pages" below */

/* Information items of GetModuleInfo. Each writes exactly the bytes listed,
   never a terminating zero: clear the buffer first for a C string. */
#define QV_INFO_DESCRIPTION 1u /* 50 bytes: "Quorvex AVC/H.264 MFX Encoder Configuration Module" */
#define QV_INFO_ZERO        2u /* 4 bytes: the 32-bit integer 0 */
#define QV_INFO_ONE         3u /* 4 bytes: the 32-bit integer 1 */
#define QV_INFO_VERSION     4u /* 10 bytes: "9.5.7.2154" */
#define QV_INFO_PLATFORM    5u /* 15 bytes: "QVPLATFORM_IA32" */
#define QV_INFO_MAX_BYTES   50u /* the largest item, item 1 */

/* Minimum size of the caller's settings record. */
#define QV_ENCODER_SETTINGS_MIN_SIZE 6728u

/*
 * The encoder settings record, as far as the module uses it. The persisted
 * fields carry the names of their keys in the settings file (the two 8x8
 * scaling lists are stored under the keys "intra_y_8x8_scaling_list[16]" and
 * "inter_y_8x8_scaling_list[16]" although they hold 64 elements). The
 * reserved_* arrays belong to the encoder and are never read or written by the
 * module; a host's real record may be larger than this structure.
 */
typedef struct EncoderSettings {
    int32_t profile_id;
    int32_t level_id;
    int32_t idr_interval;
    int32_t reordering_delay;
    int32_t use_b_slices;
    int32_t interlace_mode;
    int32_t def_horizontal_size;
    int32_t def_vertical_size;
    double frame_rate;
    int32_t num_reference_frames;
    int32_t search_range;
    int32_t rd_optimization;
    int32_t max_l0_active;
    int32_t max_l1_active;
    int32_t quant_pI;
    int32_t quant_pP;
    int32_t quant_pB;
    int32_t bit_rate_mode;
    int32_t bit_rate_buffer_size;
    int32_t bit_rate;
    int32_t max_bit_rate;
    int32_t inter_search_shape;
    int32_t entropy_coding_mode;
    int32_t use_hadamard_transform;
    int32_t sar_width;
    int32_t sar_height;
    int32_t video_format;
    int32_t video_full_range;
    int32_t num_units_in_tick;
    int32_t time_scale;
    int32_t vbv_buffer_fullness;
    int32_t vbv_buffer_fullness_trg;
    int32_t vbv_buffer_units;
    int32_t cpb_removal_delay;
    uint8_t reserved_140[12];
    int32_t bit_rate_scale;
    int32_t cpb_size_scale;
    int32_t max_frame_size[4];
    int32_t hrd_maintain;
    uint8_t reserved_180[76];
    int32_t use_deblocking_filter;
    int32_t deblocking_alphaC0_offset;
    int32_t deblocking_beta_offset;
    int32_t adaptive_deblocking;
    uint8_t reserved_272[1532];
    int32_t video_type;
    int32_t video_pulldown_flag;
    uint8_t reserved_1812[400];
    int32_t stream_type;
    int32_t frame_mbs_mode;
    uint8_t reserved_2220[24];
    int32_t bit_depth_luma;
    int32_t bit_depth_chroma;
    int32_t chroma_format;
    uint8_t reserved_2256[56];
    int32_t vui_presentation;
    int32_t write_au_delimiters;
    int32_t write_seq_end_code;
    int32_t write_timestamps;
    int32_t timestamp_offset;
    int32_t drop_frame_timecode;
    int32_t write_single_sei_per_nalu;
    int32_t write_seq_par_set;
    int32_t write_pic_par_set;
    int32_t log2_max_poc;
    int32_t log2_max_frame_num;
    int32_t pic_order_cnt_type;
    int32_t pic_order_present_flag;
    int32_t fixed_frame_rate;
    int32_t frame_based_timing;
    uint8_t reserved_2372[464];
    int32_t vcsd_mode;
    int32_t vcsd_sensibility;
    int32_t slice_mode;
    int32_t slice_arg;
    int32_t b_slice_reference;
    int32_t b_slice_pyramid;
    int32_t cb_offset;
    int32_t cr_offset;
    int32_t me_subpel_mode;
    int32_t me_weighted_p_mode;
    int32_t me_weighted_b_mode;
    int32_t enable_fast_intra_decisions;
    int32_t enable_fast_inter_decisions;
    int32_t pic_ar_x;
    int32_t pic_ar_y;
    int32_t calc_quality;
    int32_t cpu_opt;
    int32_t num_threads;
    int32_t live_mode;
    int32_t buffering;
    int32_t min_quant;
    int32_t max_quant;
    int32_t max_slice_size;
    uint8_t reserved_2928[12];
    int32_t encoding_buffering;
    int32_t low_delay;
    int32_t air_mode;
    int32_t detach_thread;
    int32_t constrained_intra_pred;
    uint8_t reserved_2960[1140];
    int32_t min_idr_interval;
    int32_t adaptive_b_frames;
    int32_t idr_frequency;
    int32_t field_order;
    int32_t fixed_i_position;
    int32_t isolated_gops;
    uint8_t reserved_4124[192];
    int32_t fast_multi_ref_me;
    int32_t fast_sub_block_me;
    int32_t allow_out_of_pic_mvs;
    int32_t constrained_ref_list;
    uint8_t reserved_4332[384];
    int32_t enable_intra_big;
    int32_t enable_intra_8x8;
    int32_t enable_intra_4x4;
    int32_t enable_intra_pcm;
    int32_t enable_inter_big;
    int32_t enable_inter_8x8;
    int32_t enable_inter_4x4;
    int32_t enable_inter_pcm;
    uint8_t reserved_4748[368];
    int32_t fast_rd_optimization;
    int32_t quant_mode;
    int32_t grain_mode;
    int32_t grain_opt_strength;
    uint8_t reserved_5132[360];
    int32_t adaptive_quant_strength[8];
    int32_t denoise_strength_y;
    int32_t denoise_strength_c;
    int32_t black_norm_level;
    uint8_t reserved_5536[512];
    int32_t aux_format_idc;
    int32_t bit_depth_aux;
    int32_t alpha_incr_flag;
    int32_t alpha_opaque_value;
    int32_t alpha_transparent_value;
    uint8_t reserved_6068[400];
    int32_t seq_scaling_matrix_present_flag;
    int32_t seq_scaling_list_present_flag[8];
    uint8_t intra_y_4x4_scaling_list[16];
    uint8_t intra_cb_4x4_scaling_list[16];
    uint8_t intra_cr_4x4_scaling_list[16];
    uint8_t inter_y_4x4_scaling_list[16];
    uint8_t inter_cb_4x4_scaling_list[16];
    uint8_t inter_cr_4x4_scaling_list[16];
    uint8_t intra_y_8x8_scaling_list[64];
    uint8_t inter_y_8x8_scaling_list[64];
} EncoderSettings;

/*
 * Threads
 *
 * Every operation may be called from any thread, and several at once:
 * - ZODIzeConfigGetAPIExt for 1, 0x2001 and 0x2002, and GetModuleInfo, touch
 *   no shared state.
 * - Loads and saves of different files, each into or from a record of its
 *   own, may run at the same time.
 * - Calls that share a record must not overlap (the record is the caller's,
 *   and the module does not guard it), nor may a load overlap a save of the
 *   same file.
 * - Settings-pages requests (0x2008) may come from several threads; the
 *   module runs them one after the other. What that means for the entry
 *   points they return is said under "Settings pages".
 *
 * Settings pages (0x2008)
 *
 * A request loads the library "qv_config_gui_avc_mfx.dll" by its full path
 * from the folder that holds this module. Only when nothing at all is at
 * that path is it looked for elsewhere: on Windows in the application's
 * folder, the system folders and the folders the host added with
 * AddDllDirectory; on Linux in the absolute folders of the dynamic linker's
 * search (RUNPATH, LD_LIBRARY_PATH, the system folders; the ldconfig cache
 * too when none of them is relative). Never in the working folder, along
 * PATH, or in a relative folder (an empty or "." entry of LD_LIBRARY_PATH
 * is passed over). The first file found is the one. The result is
 * null when the library is not found, when what is beside the module does
 * not load (a folder, an empty or damaged file), when it lacks the entry
 * point, and when the module cannot tell which folder it lies in (Linux
 * without /proc, module loaded by a relative path).
 *
 * Each request first releases the library of the previous request, on
 * whichever thread that was made, and then loads it anew. An entry point
 * that one request returned must therefore not be called, nor be running,
 * once another request has begun: a host that makes requests from several
 * threads keeps "request, then call the entry point" under a lock of its
 * own. The library of the last request stays loaded when the host unloads
 * this module: nothing releases it then, and its entry point remains
 * callable until the process ends.
 *
 * Loads
 *
 * A load (0x2001) with a good extension returns
 * - 0 for a missing file: nothing is read;
 * - 1 for a file that exists but cannot be read whole (no permission, a read
 *   error, a folder, not a regular file) or holds a text the format cannot
 *   carry (UTF-16, a zero byte): the record is left untouched;
 * - 0 for a file that holds only some of the keys, or is cut short: the keys
 *   it holds are loaded and every other field keeps its value.
 * Whenever it returns 0, a frame rate near 23.976, 29.97 or 59.94 is then
 * replaced by the exact fractional rate, whether or not the file set it.
 */

/* Result of ZODIzeConfigGetAPIExt: a function address or null. */
typedef void* (QV_CONFIG_CALL *QvGetApiFn)(uint32_t functionId);

/* Identifier 1. Writes the item's bytes to buffer; 0 when written, 1 for a
   null buffer or an item outside 1 to 5 (the buffer is then untouched). */
typedef int (QV_CONFIG_CALL *QvGetModuleInfoFn)(uint32_t item, void* buffer);

/* Identifier 0x2001. Loads the settings file at path (8-bit, ".cfg" or ".ini")
   into *settings; keys the file lacks keep their values. 0 once the file was
   read or found missing; 1 for a null argument, a path without "." or a file
   that exists but cannot be read (see "Loads" above); for any other
   extension the nonzero result of its case-insensitive comparison with
   ".ini". */
typedef int (QV_CONFIG_CALL *QvLoadSettingsFileFn)(EncoderSettings* settings, const char* path);

/* Identifier 0x2002. Saves *settings into the settings file at path, keeping
   the file's other lines and sections. 0 when the new file is in place; 1
   otherwise, and the old file is then left exactly as it was. */
typedef int (QV_CONFIG_CALL *QvSaveSettingsFileFn)(const EncoderSettings* settings, const char* path);

/* The module's one export. */
void* QV_CONFIG_CALL ZODIzeConfigGetAPIExt(uint32_t functionId);

#ifdef __cplusplus
}
#endif

#endif /* QV_CONFIG_AVC_MFX_H */
