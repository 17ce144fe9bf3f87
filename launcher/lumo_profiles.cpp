/*
 * Builds a constant table of console profiles and picks one row of it for a host. A constexpr
 * function for each row, with one shared by Game Boy and Game Boy Color, starts from base(), lays
 * its own differences over the defaults and attaches its lists through buttons() and files(). The
 * rows only point into the static lists at the top, so nothing is allocated or released.
 * lumo_profile_for_host turns a system name into a ProfileRow value and uses it as an index, so
 * the enum and the table must keep the same order.
 */
#include "launcher/lumo_profiles.h"

#include "services/text.h"

namespace {
// Here and in the other button lists an entry's index equals its position. The index is the
// binding index, so renumbering an entry would tie a stored binding to another button. nds() and
// smsgg() use this list too.
constexpr LumoButtonDef kSnesButtons[] = {{"Up", 0}, {"Down", 1}, {"Left", 2},   {"Right", 3},
                                          {"A", 4},  {"B", 5},    {"X", 6},      {"Y", 7},
                                          {"L", 8},  {"R", 9},    {"Start", 10}, {"Select", 11}};
// Fills all 24 binding indexes, 0 to 23, which is the whole kLumoInputs range of the binding
// arrays in LumoSettings. g_lumo_psx_capture_order refers to these numbers, so the two have to
// change together.
constexpr LumoButtonDef kPsxButtons[] = {{"Up", 0},
                                         {"Down", 1},
                                         {"Left", 2},
                                         {"Right", 3},
                                         {"Triangle", 4},
                                         {"Circle", 5},
                                         {"Cross", 6},
                                         {"Square", 7},
                                         {"L1", 8},
                                         {"L2", 9},
                                         {"R1", 10},
                                         {"R2", 11},
                                         {"L3", 12},
                                         {"R3", 13},
                                         {"Start", 14},
                                         {"Select", 15},
                                         {"L-Stick Up", 16},
                                         {"L-Stick Down", 17},
                                         {"L-Stick Left", 18},
                                         {"L-Stick Right", 19},
                                         {"R-Stick Up", 20},
                                         {"R-Stick Down", 21},
                                         {"R-Stick Left", 22},
                                         {"R-Stick Right", 23}};
constexpr LumoButtonDef kGbaButtons[] = {{"Up", 0},    {"Down", 1},  {"Left", 2}, {"Right", 3},
                                         {"A", 4},     {"B", 5},     {"L", 6},    {"R", 7},
                                         {"Start", 8}, {"Select", 9}};
constexpr LumoButtonDef kN64Buttons[] = {
    {"A", 0},           {"B", 1},           {"Z", 2},           {"Start", 3},    {"D-Pad Up", 4},
    {"D-Pad Down", 5},  {"D-Pad Left", 6},  {"D-Pad Right", 7}, {"L", 8},        {"R", 9},
    {"C-Up", 10},       {"C-Down", 11},     {"C-Left", 12},     {"C-Right", 13}, {"Stick Up", 14},
    {"Stick Down", 15}, {"Stick Left", 16}, {"Stick Right", 17}};
// NES, Game Boy and Game Boy Color share one layout.
constexpr LumoButtonDef kEightButtons[] = {{"Up", 0}, {"Down", 1}, {"Left", 2},  {"Right", 3},
                                           {"A", 4},  {"B", 5},    {"Start", 6}, {"Select", 7}};
// The order matters: the first eight entries, Up to Start, form the 3-button pad, and X, Y, Z and
// Mode come after them. That lets kGenesisPadTypes describe the smaller pad by the count 8 alone.
constexpr LumoButtonDef kGenesisButtons[] = {{"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3},
                                             {"A", 4},  {"B", 5},    {"C", 6},    {"Start", 7},
                                             {"X", 8},  {"Y", 9},    {"Z", 10},   {"Mode", 11}};
constexpr LumoButtonDef kVbButtons[] = {
    {"Left Up", 0},    {"Left Down", 1},  {"Left Left", 2},   {"Left Right", 3}, {"Right Up", 4},
    {"Right Down", 5}, {"Right Left", 6}, {"Right Right", 7}, {"A", 8},          {"B", 9},
    {"L", 10},         {"R", 11},         {"Start", 12},      {"Select", 13}};

// The count 24 has to match the length of kPsxButtons; nothing here derives it.
constexpr LumoPadType kPsxPadTypes[] = {{1, "Auto", 24}};
constexpr LumoPadType kGenesisPadTypes[] = {{0, "3-Button", 8}, {1, "6-Button", 12}};

// Binding indexes in display order, read as groups of equal size. snes() gives 3 groups of 4, so
// the length must be 3 * 4 = 12.
constexpr int32_t kSnesGrid[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
// Three groups of six, 18 entries in all: D-Pad with A and B (4-7, 0, 1), then Z and Start with
// the stick (2, 3, 14-17), then the C buttons with L and R (10-13, 8, 9). Every N64 index appears
// once.
constexpr int32_t kN64Grid[] = {4, 5, 6, 7, 0, 1, 2, 3, 14, 15, 16, 17, 10, 11, 12, 13, 8, 9};

// No count goes into the profile with a section list, so the closing nullptr is the only thing
// that stops a reader. The screen and file lists further down have no such entry, because their
// lengths are stored beside them.
const char* const kControllerSections[] = {"controller_config", nullptr};
const char* const kDashGameController[] = {"game", "controller", nullptr};
const char* const kDashPsx[] = {"game", "controller", "save", nullptr};
const char* const kDashN64[] = {"game", "controller", "tpak", nullptr};
const char* const kDashNds[] = {"game", "controller", "identity", nullptr};
const char* const kSetSnes[] = {"video", "audio", "extras", "hotkeys", nullptr};
const char* const kSetPsx[] = {"video", "audio", "input", "system", "hotkeys", nullptr};
const char* const kSetGba[] = {"video", "audio", "system", "solar", "hotkeys", nullptr};
const char* const kSetVideoAudio[] = {"video", "audio", nullptr};
const char* const kSetSystem[] = {"video", "audio", "system", nullptr};
const char* const kSetNds[] = {"video", "audio", "input", nullptr};
const char* const kSetHotkeys[] = {"video", "audio", "hotkeys", nullptr};

const char* const kGbaScreens[] = {"Raw", "Unlit", "Frontlit", "Backlit", "Classic"};
const char* const kGbScreens[] = {"DMG",
                                  "Game Boy Pocket",
                                  "Game Boy Light",
                                  "Black & White",
                                  "Amber (Phosphor)",
                                  "Super Game Boy",
                                  "Super Game Boy (No Border)"};

const char* const kSnesFiles[] = {"*.sfc", "*.smc", "*.fig", "*.swc"};
const char* const kPsxFiles[] = {"*.cue", "*.bin", "*.car", "*.sbi", "*.chd"};
const char* const kGbaFiles[] = {"*.gba", "*.agb", "*.bin"};
const char* const kN64Files[] = {"*.z64", "*.n64", "*.v64"};
const char* const kNesFiles[] = {"*.nes"};
const char* const kGenesisFiles[] = {"*.bin", "*.md", "*.gen", "*.smd"};
const char* const kGbFiles[] = {"*.gb", "*.gbc", "*.sgb"};
const char* const kNdsFiles[] = {"*.nds", "*.srl"};
const char* const kVbFiles[] = {"*.vb", "*.vboy", "*.bin"};

const char* const kNesRenderers[] = {"Accelerated", "Software"};

// The length comes from the array type at compile time, so a stored count follows its list when
// entries are added. A plain pointer does not match the parameter and fails to compile.
template <typename T, int N> constexpr int32_t count(const T (&)[N]) { return N; }

// The fields every row sets the same way start from here.
constexpr LumoConsoleProfile base(const char* id, const char* system_name, const char* alt_id) {
    // The empty braces zero every field, so whatever a row leaves alone reads as a null pointer or
    // 0. card_slot_probe stays null in all rows this way, and lumo_memcard_flags tests it before
    // calling.
    LumoConsoleProfile p{};
    p.id = id;
    p.system_name = system_name;
    p.alt_id = alt_id;
    p.media_noun = "ROM";
    p.pad_picture = "pad.tga";
    // One save-RAM row is the default. A console that differs must set both save_kind and
    // save_slot_count, as psx() does with 2 and 2, and nds() and smsgg() with 0 and 0.
    p.save_kind = 1;
    p.save_slot_count = 1;
    p.controller_sections = kControllerSections;
    p.dashboard_sections = kDashGameController;
    return p;
}

// Sets pointer and length from the same array, so button_count cannot disagree with the list. The
// array must have static storage, since the profile keeps only its address.
template <int N> constexpr void buttons(LumoConsoleProfile& p, const LumoButtonDef (&list)[N]) {
    p.buttons = list;
    p.button_count = N;
}

// Works like buttons() for the file patterns. The description is separate text, so a new pattern
// does not show up in it by itself.
template <int N>
constexpr void files(LumoConsoleProfile& p, const char* description, const char* const (&list)[N]) {
    p.file_description = description;
    p.file_patterns = list;
    p.file_pattern_count = N;
}

// This row is also what lumo_profile_for_host returns for a null description and for a host that
// nothing else identifies.
constexpr LumoConsoleProfile snes() {
    LumoConsoleProfile p = base("snes", "SUPER NINTENDO", nullptr);
    buttons(p, kSnesButtons);
    p.max_players = 8;
    p.pad_class = 1;
    p.button_grid = kSnesGrid;
    p.button_grid_groups = 3;
    p.button_grid_group_size = 4;
    p.settings_row_mask = 51199;
    p.settings_sections = kSetSnes;
    files(p, "SNES ROM (.sfc .smc .fig .swc)", kSnesFiles);
    return p;
}

// Replaces more of the base() defaults than the other rows: the media noun, the save fields and
// the dashboard sections. The general pad picture stays, with an analog and a digital one added
// beside it.
constexpr LumoConsoleProfile psx() {
    LumoConsoleProfile p = base("psx", "PLAYSTATION", "psx");
    p.media_noun = "Disc";
    buttons(p, kPsxButtons);
    p.pad_picture_analog = "pad_analog.tga";
    p.pad_picture_digital = "pad_digital.tga";
    p.max_players = 8;
    p.pad_class = 2;
    p.pad_types = kPsxPadTypes;
    p.pad_type_count = count(kPsxPadTypes);
    p.save_kind = 2;
    // Equal to the two entries of memcard_path in LumoSettings; a larger number would have no path
    // to go with it.
    p.save_slot_count = 2;
    p.disc_media = 1;
    p.settings_row_mask = 967569;
    p.dashboard_sections = kDashPsx;
    p.settings_sections = kSetPsx;
    files(p, "PlayStation disc / SBI (.cue/.bin/.car/.sbi/.chd)", kPsxFiles);
    p.fixed_sample_rate = 1;
    p.brand_picture = "brand_psx.tga";
    return p;
}

constexpr LumoConsoleProfile gba() {
    LumoConsoleProfile p = base("gba", "GAME BOY ADVANCE", "gba");
    buttons(p, kGbaButtons);
    p.pad_picture = "pad_gba.tga";
    p.max_players = 1;
    p.settings_row_mask = 1013;
    p.settings_sections = kSetGba;
    p.screen_models = kGbaScreens;
    p.screen_model_count = count(kGbaScreens);
    files(p, "Game Boy Advance ROM (.gba)", kGbaFiles);
    return p;
}

constexpr LumoConsoleProfile n64() {
    LumoConsoleProfile p = base("n64", "NINTENDO 64", "n64");
    buttons(p, kN64Buttons);
    p.pad_picture = "pad_n64.tga";
    p.max_players = 4;
    p.pad_class = 1;
    p.button_grid = kN64Grid;
    // 3 * 6 must equal the 18 entries of kN64Grid, as the grid's length is not stored anywhere
    // else in the profile.
    p.button_grid_groups = 3;
    p.button_grid_group_size = 6;
    p.ports_limit_paks = 1;
    p.dashboard_sections = kDashN64;
    p.settings_sections = kSetVideoAudio;
    files(p, "N64 ROM (.z64 .n64 .v64)", kN64Files);
    p.brand_picture = "";
    p.wordmark_picture = "wordmark_n64.tga";
    return p;
}

constexpr LumoConsoleProfile nes() {
    LumoConsoleProfile p = base("nes", "NINTENDO ENTERTAINMENT SYSTEM", "nes");
    buttons(p, kEightButtons);
    p.pad_picture = "pad_nes.tga";
    p.max_players = 4;
    p.settings_sections = kSetSystem;
    files(p, "NES ROM (.nes)", kNesFiles);
    p.renderer_names = kNesRenderers;
    p.fixed_sample_rate = 1;
    p.brand_picture = "brand_nes.tga";
    return p;
}

constexpr LumoConsoleProfile genesis() {
    LumoConsoleProfile p = base("genesis", "SEGA GENESIS", "genesis");
    buttons(p, kGenesisButtons);
    p.pad_picture = "pad_genesis.tga";
    p.max_players = 4;
    p.pad_class = 1;
    p.pad_types = kGenesisPadTypes;
    p.pad_type_count = count(kGenesisPadTypes);
    p.settings_sections = kSetVideoAudio;
    files(p, "Sega Genesis ROM (.bin/.md/.gen/.smd)", kGenesisFiles);
    p.brand_picture = "brand_genesis.tga";
    return p;
}

// Serves both Game Boy rows, which differ only in the five arguments. The id is handed to base()
// twice, so alt_id equals id as the record requires.
constexpr LumoConsoleProfile game_boy(const char* id, const char* name, const char* pad,
                                      const char* description, const char* brand) {
    LumoConsoleProfile p = base(id, name, id);
    buttons(p, kEightButtons);
    p.pad_picture = pad;
    p.max_players = 1;
    p.pad_class = 2;
    p.settings_sections = kSetSystem;
    p.screen_models = kGbScreens;
    p.screen_model_count = count(kGbScreens);
    files(p, description, kGbFiles);
    p.brand_picture = brand;
    return p;
}

constexpr LumoConsoleProfile nds() {
    LumoConsoleProfile p = base("nds", "NINTENDO DS", "nds");
    buttons(p, kSnesButtons);
    p.pad_picture = "pad_nds.tga";
    p.max_players = 1;
    p.save_kind = 0;
    p.save_slot_count = 0;
    p.dashboard_sections = kDashNds;
    p.settings_sections = kSetNds;
    files(p, "Nintendo DS ROM (.nds .srl)", kNdsFiles);
    p.fixed_sample_rate = 1;
    p.brand_picture = "brand_nds.tga";
    return p;
}

constexpr LumoConsoleProfile vb() {
    LumoConsoleProfile p = base("vb", "VIRTUAL BOY", nullptr);
    buttons(p, kVbButtons);
    p.max_players = 4;
    p.pad_class = 1;
    p.settings_row_mask = 2047;
    p.settings_sections = kSetHotkeys;
    files(p, "Virtual Boy ROM (.vb .vboy .bin)", kVbFiles);
    return p;
}

// Does not call files(), so file_patterns stays null with a count of 0. Code that walks the
// patterns therefore has to go by the count.
constexpr LumoConsoleProfile smsgg() {
    LumoConsoleProfile p = base("smsgg", "MASTER SYSTEM", nullptr);
    buttons(p, kSnesButtons);
    p.max_players = 2;
    p.save_kind = 0;
    p.save_slot_count = 0;
    p.settings_row_mask = 2047;
    p.settings_sections = kSetHotkeys;
    return p;
}

// Each value is an index into g_lumo_profiles. A console inserted in one place needs the same
// position in the other, and kLumoProfileCount has to grow with it.
enum ProfileRow { kSnes, kPsx, kGba, kN64, kNes, kGenesis, kGb, kGbc, kNds, kVb, kSmsgg };

// Several names may lead to one row, which is how GENESIS or FAMICOM reach a profile whose own
// system_name is longer or different.
struct NameChoice {
    const char* name;
    ProfileRow row;
};
// Searched in this order; the first equal name decides.
constexpr NameChoice kNameChoices[] = {{"PLAYSTATION", kPsx},
                                       {"SUPER NINTENDO", kSnes},
                                       {"NINTENDO 64", kN64},
                                       {"SEGA GENESIS", kGenesis},
                                       {"GENESIS", kGenesis},
                                       {"GAME BOY ADVANCE", kGba},
                                       {"NINTENDO ENTERTAINMENT SYSTEM", kNes},
                                       {"NINTENDO", kNes},
                                       {"FAMICOM", kNes},
                                       {"FAMICOM DISK SYSTEM", kNes},
                                       {"GAME BOY COLOR", kGbc},
                                       {"GAME BOY", kGb},
                                       {"NINTENDO DS", kNds},
                                       {"MASTER SYSTEM", kSmsgg},
                                       {"VIRTUAL BOY", kVb}};
} // namespace

// Follows ProfileRow entry by entry, from kSnes = 0 to kSmsgg = 10. An extra row beyond
// kLumoProfileCount fails to compile, but a missing one would leave a zeroed profile at the end.
const LumoConsoleProfile g_lumo_profiles[kLumoProfileCount] = {
    snes(),
    psx(),
    gba(),
    n64(),
    nes(),
    genesis(),
    game_boy("gb", "GAME BOY", "pad_gb.tga", "Game Boy ROM (.gb/.gbc)", "brand_gb.tga"),
    game_boy("gbc", "GAME BOY COLOR", "pad_gbc.tga", "Game Boy Color ROM (.gbc/.gb)",
             "brand_gbc.tga"),
    nds(),
    vb(),
    smsgg()};

// A permutation of 0 to 23, so each input is asked for once. In kPsxButtons terms it runs: D-pad,
// left stick, Cross, Circle, Square, Triangle, right stick, L1, L2, R1, R2, Start, Select, L3, R3.
const int32_t g_lumo_psx_capture_order[kLumoInputs] = {
    0, 1, 2, 3, 16, 17, 18, 19, 6, 5, 7, 4, 20, 21, 22, 23, 8, 9, 10, 11, 14, 15, 12, 13};

// The result points into the static table, so it stays valid for the whole run and the caller must
// not free it.
const LumoConsoleProfile* lumo_profile_for_host(const LumoHostDesc* desc) {
    if (!desc) return &g_lumo_profiles[kSnes];
    if (desc->system_name && desc->system_name[0]) {
        // Names are compared for equality and not as prefixes, so NINTENDO does not catch NINTENDO
        // 64. A name that matches no entry is not an error; control falls through to the
        // capability test below.
        for (const NameChoice& choice : kNameChoices) {
            if (text_equal_nocase(desc->system_name, choice.name))
                return &g_lumo_profiles[choice.row];
        }
    }
    // One flag is enough. A host with an unlisted name and only needs_bios set gets the psx row;
    // with all five at 0 it gets the snes row.
    const bool psx_like = desc->uses_pad_types || desc->needs_bios || desc->has_window_size ||
                          desc->has_renderer_choice || desc->has_supersampling;
    return &g_lumo_profiles[psx_like ? kPsx : kSnes];
}
