/* The mod runtime's C interface: the entry points the host, the machine, the launcher and
   the settings menu call, and the provider table with the caller-owned records it fills.
   Plain C, so every program and every provider shares this one definition. */
#ifndef ORRIN_MODS_SNES_MOD_RUNTIME_H
#define ORRIN_MODS_SNES_MOD_RUNTIME_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Only pointers to this type appear here, so code that builds or indexes the catalog rows needs
   the full struct from elsewhere. */
struct RomKnownDump;

/* The text sits inside the record, not behind a pointer, so a plain struct copy is complete and
   nothing needs freeing. A terminated name has room for 63 bytes, a url for 255. */
typedef struct ModCredit {
    char name[64];
    char url[256];
} ModCredit;

typedef struct ModPackageInfo {
    char id[96];
    char version[32];
    char name[128];
    char author[96];
    ModCredit credits[8];
    /* Counts the filled entries of credits and has to stay within 0 to 8, because a reader looping
       to a larger count would run past the array. */
    int32_t credit_count;
    char description[512];
    char license[64];
    char source_label[128];
    char source_url[256];
    char status[256];
    int32_t enabled;
    int32_t option_count;
    int32_t removable;
    int32_t needs_attention;
} ModPackageInfo;

typedef struct ModVersionInfo {
    char version[32];
    int32_t selected;
    int32_t removable;
} ModVersionInfo;

/* A feature is named by both ids together: the provider calls that address one take package_id
   first and feature_id second. */
typedef struct ModFeatureInfo {
    char feature_id[96];
    char package_id[96];
    char version[32];
    char package_name[128];
    char name[128];
    char author[96];
    ModCredit credits[8];
    int32_t credit_count;
    char description[512];
    char source_label[128];
    char source_url[256];
    char group[96];
    char status[256];
    int32_t enabled;
    int32_t option_count;
    int32_t needs_attention;
    int32_t camera_controls;
    int32_t not_available;
    int32_t badge; /* 0 none, 1 experimental, 2 developer */
    int32_t quick_mod;
    int32_t keeps_vsync_off;
} ModFeatureInfo;

/* Serves package options and feature options alike. The current and default values are text for
   every type, matching the string that the two set_option operations take. */
typedef struct ModOptionInfo {
    char id[96];
    char label[128];
    char description[512];
    char group[96];
    char value[128];
    char default_value[128];
    int32_t type; /* 0 boolean, 1 choice, 2 integer */
    /* The text fields above take 1088 bytes and type ends at 1092, so with 8-byte alignment 4
       bytes of padding put min at 1096. Both sides of the interface must therefore be built from
       the same field order. */
    int64_t min;
    int64_t max;
    int64_t step;
    int32_t choice_count;
    int32_t read_only;
    int32_t slider;
    int32_t wheel_allowed;
    int64_t display_scale;
} ModOptionInfo;

typedef struct ModChoiceInfo {
    char value[128];
    char label[128];
} ModChoiceInfo;

/* Filled by provider_diagnostic_get and provider_load_error_get. The load-error call takes no
   package or feature argument, so there the related ids in the record are what can tie a message
   to its source. */
typedef struct ModDiagnosticInfo {
    int32_t severity; /* 2: a problem */
    char key[192];
    char message[512];
    char related_package_id[96];
    char related_feature_id[96];
} ModDiagnosticInfo;

typedef struct ModResourceInfo {
    char id[96];
    char label[128];
    char description[512];
    char path[1024];
    char status[256];
    char file_patterns[128];
    char file_description[128];
    int32_t required;
    int32_t valid;
    char format[64];
    int32_t import;
} ModResourceInfo;

/* Answers non-zero to go on; fraction 0..1, or -1 when unknown. */
typedef int (*ModProgressCallback)(void* user, double fraction, const char* text);

/* Two 32-bit flags make 8 bytes, exactly one word of the provider table on a 64-bit target. A
   third flag would shift every operation placed after provider_flags. */
typedef struct ModProviderFlags {
    int32_t locks_unavailable;
    int32_t prepare_before_play;
} ModProviderFlags;

/* 36 machine words; any operation may be null, and callers test before calling. */
typedef struct ModProvider {
    /* Passed back as the first argument of each operation, which lets a provider reach its own
       state without globals; callers need not know its type. */
    void* context;
    int (*provider_package_count)(void* ctx);
    int (*provider_package_get)(void* ctx, int index, ModPackageInfo* out);
    int (*provider_option_get)(void* ctx, const char* package_id, int index, ModOptionInfo* out);
    int (*provider_choice_get)(void* ctx, const char* package_id, const char* option_id, int index,
                               ModChoiceInfo* out);
    int (*provider_version_count)(void* ctx, const char* package_id);
    int (*provider_version_get)(void* ctx, const char* package_id, int index, ModVersionInfo* out);
    int (*provider_install)(void* ctx, const char* archive_path);
    int (*provider_remove)(void* ctx, const char* package_id, const char* version);
    int (*provider_enable)(void* ctx, const char* package_id, int enable);
    int (*provider_select)(void* ctx, const char* package_id, const char* version);
    int (*provider_set_option)(void* ctx, const char* package_id, const char* option_id,
                               const char* value);
    int (*provider_commit)(void* ctx, const char* rom_path);
    const char* (*provider_error)(void* ctx);
    int (*provider_feature_count)(void* ctx);
    int (*provider_feature_get)(void* ctx, int index, ModFeatureInfo* out);
    int (*provider_feature_option_get)(void* ctx, const char* package_id, const char* feature_id,
                                       int index, ModOptionInfo* out);
    int (*provider_feature_choice_get)(void* ctx, const char* package_id, const char* feature_id,
                                       const char* option_id, int index, ModChoiceInfo* out);
    int (*provider_feature_enable)(void* ctx, const char* package_id, const char* feature_id,
                                   int enable);
    int (*provider_feature_set_option)(void* ctx, const char* package_id, const char* feature_id,
                                       const char* option_id, const char* value);
    int (*provider_diagnostic_count)(void* ctx, const char* package_id, const char* feature_id);
    int (*provider_diagnostic_get)(void* ctx, const char* package_id, const char* feature_id,
                                   int index, ModDiagnosticInfo* out);
    /* These two entries are strings, not operations, so a positional initializer must leave room
       for them between provider_diagnostic_get and provider_apply_lobby_mods. */
    const char* archive_extension;
    const char* archive_description;
    int (*provider_apply_lobby_mods)(void* ctx, const char* game_path);
    int (*provider_feature_resource_count)(void* ctx, const char* package_id,
                                           const char* feature_id);
    int (*provider_feature_resource_get)(void* ctx, const char* package_id, const char* feature_id,
                                         int index, ModResourceInfo* out);
    int (*provider_feature_resource_set_path)(void* ctx, const char* package_id,
                                              const char* feature_id, const char* resource_id,
                                              const char* path);
    int (*provider_load_error_count)(void* ctx);
    int (*provider_load_error_get)(void* ctx, int index, ModDiagnosticInfo* out);
    /* Held by value, so there is no pointer to test for null; a zero-initialised table has both
       flags off. */
    ModProviderFlags provider_flags;
    int (*provider_prepare_commit)(void* ctx, const char* rom_path);
    void* (*provider_job_handle)(void* ctx);
    int (*provider_set_quick_mod)(void* ctx, const char* package_id, const char* feature_id, int on);
    /* Takes the same rom_path as provider_commit; user is the value meant for the callback's first
       argument. A callback told 0.5 is at the halfway point and answers 0 to ask for a stop. */
    int (*provider_commit_progress)(void* ctx, const char* rom_path, ModProgressCallback progress,
                                    void* user);
    /* Failure text goes into the caller's own buffer here, with error_size as its capacity in
       bytes, terminator included. */
    int (*provider_import_resource)(void* ctx, const char* package_id, const char* feature_id,
                                    const char* resource_id, const char* chosen_path,
                                    const char* game_path, ModProgressCallback progress, void* user,
                                    char* error, size_t error_size);
} ModProvider;

int snes_mod_runtime_initialize_c(const char* mods_root, const char* game_id,
                                  const char* target_sha256);
int snes_mod_runtime_commit_c(const char* rom_path);
const char* snes_mod_runtime_last_error_c(void);
ModProvider* snes_mod_runtime_launcher_provider_c(void);
/* The pointer carries no length, so count must be the number of rows, not their size in bytes. */
void snes_mod_runtime_set_rom_catalog_c(const struct RomKnownDump* rows, int count);
void snes_mod_runtime_activate_plugins_c(void);
void snes_mod_runtime_frame_tick_c(void);
int snes_mod_runtime_filter_apu_write_c(uint16_t address, uint8_t value);
/* The address counts 16-bit words: the console's 64 KB of video memory spans words 0x0000 to
   0x7FFF, and byte offset 0x2000 is word 0x1000. Passing a byte offset would name a different
   place. */
void mods_note_vram_write(uint16_t vram_word_address);

#ifdef __cplusplus
}
#endif

#endif
