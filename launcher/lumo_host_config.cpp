#include "launcher/lumo_host_config.h"

#include "launcher/lumo_ini.h"
#include "platform/ini_file.h"
#include "services/text.h"
#include "services/text_heap.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {
constexpr size_t kMaxLine = 2047;
constexpr size_t kMaxSection = 63;
constexpr int32_t kStickUnits = 32767;

#define FIELD(name) offsetof(LumoSettings, name), sizeof(LumoSettings::name)
#define SECOND(name)                                                                               \
    offsetof(LumoSettings, name) + sizeof(LumoSettings::name[0]), sizeof(LumoSettings::name[0])
#define FIRST(name) offsetof(LumoSettings, name), sizeof(LumoSettings::name[0])
} // namespace

const LumoHostConfigKey g_lumo_host_config_keys[kLumoHostConfigKeyCount] = {
    {"Graphics", "WindowScale", FIELD(window_scale), nullptr, kConfigInteger, 1, 8},
    {"Graphics", "Fullscreen", FIELD(fullscreen), nullptr, kConfigInteger, 0, 2},
    {"Graphics", "IgnoreAspectRatio", FIELD(ignore_aspect_ratio), nullptr, kConfigBoolean, 0, 1},
    {"Graphics", "LinearFiltering", FIELD(linear_filtering), nullptr, kConfigBoolean, 0, 1},
    {"Graphics", "OutputMethod", FIELD(output_method), nullptr, kConfigOutputMethod, 0, 2},
    {"Graphics", "Shader", FIELD(shader_path), &LumoHostDesc::has_shaders, kConfigText, 0, 0},
    {"Graphics", "DisplayAspect", FIELD(display_aspect), &LumoHostDesc::has_display_aspect_key,
     kConfigDisplayAspect, 0, 2},
    {"Graphics", "FrameBlend", FIELD(frame_blend), &LumoHostDesc::has_frame_blend, kConfigBoolean,
     0, 1},
    {"Graphics", "VSync", FIELD(vsync), &LumoHostDesc::has_vsync_choice, kConfigVsync, 1, 3},
    {"Graphics", "Renderer", FIELD(renderer_id), &LumoHostDesc::has_renderer_choice, kConfigText, 0,
     0},
    {"Sound", "EnableAudio", FIELD(audio_enabled), nullptr, kConfigBoolean, 0, 1},
    {"Sound", "AudioFreq", FIELD(audio_rate), nullptr, kConfigInteger, 8000, 96000},
    {"Sound", "Volume", FIELD(volume), nullptr, kConfigInteger, 0, 100},
    {"Sound", "Msu1Enabled", FIELD(msu1_enabled), &LumoHostDesc::msu1_supported, kConfigBoolean, 0,
     1},
    {"Sound", "Msu1Dir", FIELD(msu1_dir), &LumoHostDesc::msu1_supported, kConfigText, 0, 0},
    {"General", "SkipLauncher", FIELD(skip_launcher), nullptr, kConfigBoolean, 0, 1},
    {"General", "RunAhead", FIELD(run_ahead), &LumoHostDesc::has_run_ahead, kConfigInteger, 0, 4},
    {"Rewind", "Enabled", FIELD(rewind_enabled), &LumoHostDesc::has_rewind, kConfigBoolean, 0, 1},
    {"Rewind", "Depth", FIELD(rewind_depth), &LumoHostDesc::has_rewind, kConfigInteger, 1, 600},
    {"Rewind", "Interval", FIELD(rewind_interval), &LumoHostDesc::has_rewind, kConfigInteger, 1,
     60},
    {"Controller", "SourceP1", FIRST(input_source), nullptr, kConfigInteger, 0, 2},
    {"Controller", "SourceP2", SECOND(input_source), nullptr, kConfigInteger, 0, 2},
    // The host keeps one dead zone for every pad, in stick units; the launcher in percent.
    {"GamepadMap", "GamepadDeadzone", FIELD(deadzone), nullptr, kConfigStickDeadzone, 0, 100},
    {"Controller", "GuidP1", FIRST(pad_guid), nullptr, kConfigText, 0, 0},
    {"Controller", "GuidP2", SECOND(pad_guid), nullptr, kConfigText, 0, 0},
};

#undef FIELD
#undef SECOND
#undef FIRST

namespace {
struct Word {
    const char* text;
    int32_t value;
};
constexpr Word kOutputMethods[] = {{"SDL", 0}, {"SDL-Software", 1}, {"OpenGL", 2}};
constexpr Word kVsyncWords[] = {{"adaptive", 3}, {"0", 2}, {"false", 2}, {"1", 1}, {"true", 1}};
constexpr Word kAspectWords[] = {{"4:3", 0}, {"CRT", 0},          {"0", 0},
                                 {"8:7", 1}, {"SquarePixels", 1}, {"1", 1},
                                 {"1:1", 2}, {"SquareFrame", 2},  {"2", 2}};
constexpr const char* kAspectNames[] = {"4:3", "8:7", "1:1"};

template <size_t N> bool word_value(const Word (&words)[N], const char* text, int32_t* value) {
    for (const Word& word : words) {
        if (text_equal_nocase(text, word.text)) {
            *value = word.value;
            return true;
        }
    }
    return false;
}

// A whole decimal integer, optionally signed.
bool decimal(const char* text, long* value) {
    if (!*text) return false;
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || end == text) return false;
    *value = parsed;
    return true;
}

bool integer_in(const char* text, long min, long max, int32_t* value) {
    long parsed = 0;
    if (!decimal(text, &parsed) || parsed < min || parsed > max) return false;
    *value = static_cast<int32_t>(parsed);
    return true;
}

int32_t* int_field(LumoSettings* settings, const LumoHostConfigKey& row) {
    return reinterpret_cast<int32_t*>(reinterpret_cast<char*>(settings) + row.offset);
}
const int32_t* int_field(const LumoSettings* settings, const LumoHostConfigKey& row) {
    return reinterpret_cast<const int32_t*>(reinterpret_cast<const char*>(settings) + row.offset);
}
char* text_field(LumoSettings* settings, const LumoHostConfigKey& row) {
    return reinterpret_cast<char*>(settings) + row.offset;
}
const char* text_field(const LumoSettings* settings, const LumoHostConfigKey& row) {
    return reinterpret_cast<const char*>(settings) + row.offset;
}

bool row_counts(const LumoHostConfigKey& row, const LumoHostDesc* desc) {
    return !row.needs || desc->*row.needs;
}

const char* config_file(const LumoHostDesc* desc) {
    return desc->config_path && desc->config_path[0] ? desc->config_path : "config.ini";
}

std::string trimmed(std::string_view text) {
    const size_t begin = text.find_first_not_of(" \t\r\n\v\f");
    if (begin == std::string_view::npos) return std::string();
    const size_t end = text.find_last_not_of(" \t\r\n\v\f");
    return std::string(text.substr(begin, end - begin + 1));
}

const LumoHostConfigKey* find_row(const std::string& section, const std::string& key) {
    for (const LumoHostConfigKey& row : g_lumo_host_config_keys) {
        if (text_equal_nocase(row.section, section.c_str()) &&
            text_equal_nocase(row.key, key.c_str()))
            return &row;
    }
    return nullptr;
}

// The config.ini text of a numeric field; empty when the value has no word.
std::string value_word(const LumoHostConfigKey& row, int32_t value) {
    switch (row.type) {
    case kConfigOutputMethod:
        for (const Word& word : kOutputMethods) {
            if (word.value == value) return word.text;
        }
        return std::string();
    case kConfigVsync: return value == 3 ? "adaptive" : value == 2 ? "0" : "1";
    case kConfigDisplayAspect: return kAspectNames[value];
    case kConfigStickDeadzone: return std::to_string((value * kStickUnits + 50) / 100);
    default: return std::to_string(value);
    }
}

void write_row(const char* path, const LumoHostConfigKey& row, const LumoSettings* settings,
               const LumoSettings* snapshot) {
    if (row.type == kConfigText) {
        const char* now = text_field(settings, row);
        const char* before = text_field(snapshot, row);
        if (!std::memchr(now, '\0', row.size) || !std::memchr(before, '\0', row.size)) return;
        // The host's reader takes a '#' as the start of a comment and would read the text cut.
        if (std::strcmp(now, before) == 0 || std::strpbrk(now, "\r\n#")) return;
        lumo_ini_set(path, row.section, row.key, now);
        return;
    }
    const int32_t now = *int_field(settings, row);
    if (now == *int_field(snapshot, row) || now < row.min || now > row.max) return;
    const std::string word = value_word(row, now);
    if (!word.empty()) lumo_ini_set(path, row.section, row.key, word.c_str());
}
} // namespace

bool lumo_host_config_applies(const LumoHostDesc* desc) {
    return desc && desc->system_name && text_equal_nocase(desc->system_name, "SUPER NINTENDO");
}

bool lumo_host_config_parse(const LumoHostConfigKey* row, const char* value,
                            LumoSettings* settings) {
    if (!row || !value || !settings) return false;
    int32_t parsed = 0;
    switch (row->type) {
    case kConfigText:
        if (std::strlen(value) >= row->size) return false;
        std::memcpy(text_field(settings, *row), value, std::strlen(value) + 1);
        return true;
    case kConfigBoolean:
        if (text_equal_nocase(value, "true"))
            parsed = 1;
        else if (text_equal_nocase(value, "false"))
            parsed = 0;
        else if (!integer_in(value, row->min, row->max, &parsed))
            return false;
        break;
    case kConfigOutputMethod:
        if (!word_value(kOutputMethods, value, &parsed)) return false;
        break;
    case kConfigVsync:
        if (!word_value(kVsyncWords, value, &parsed)) return false;
        break;
    case kConfigDisplayAspect:
        if (!word_value(kAspectWords, value, &parsed)) return false;
        break;
    case kConfigStickDeadzone: {
        int32_t units = 0;
        if (!integer_in(value, 0, kStickUnits, &units)) return false;
        const int32_t percent = (units * 100 + kStickUnits / 2) / kStickUnits;
        for (int32_t& player : settings->deadzone)
            player = percent;
        return true;
    }
    case kConfigInteger:
        if (!integer_in(value, row->min, row->max, &parsed)) return false;
        break;
    }
    *int_field(settings, *row) = parsed;
    return true;
}

void lumo_host_config_read(LumoSettings* settings, const LumoHostDesc* desc) {
    if (!settings || !lumo_host_config_applies(desc)) return;
    size_t size = 0;
    char* bytes = text_read_file(config_file(desc), &size);
    if (!bytes) return;
    const std::string_view text(bytes, size);
    std::string section;
    for (size_t start = ini_bom_length(text); start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view raw = text.substr(start, end - start);
        start = end + 1;
        if (raw.size() > kMaxLine) continue;
        const std::string line = trimmed(raw.substr(0, raw.find('\0')));
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            const size_t close = line.find(']');
            section = close == std::string::npos
                          ? std::string()
                          : trimmed(std::string_view(line).substr(1, close - 1));
            if (section.size() > kMaxSection) section.resize(kMaxSection);
            continue;
        }
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const LumoHostConfigKey* row =
            find_row(section, trimmed(std::string_view(line).substr(0, equals)));
        if (!row || !row_counts(*row, desc)) continue;
        std::string value = trimmed(std::string_view(line).substr(equals + 1));
        if (row->type != kConfigText) value = trimmed(value.substr(0, value.find_first_of("#;")));
        lumo_host_config_parse(row, value.c_str(), settings);
    }
    std::free(bytes);
}

void lumo_host_config_write(const LumoSettings* settings, const LumoSettings* snapshot,
                            const LumoHostDesc* desc) {
    if (!settings || !snapshot || !lumo_host_config_applies(desc)) return;
    const char* path = config_file(desc);
    for (const LumoHostConfigKey& row : g_lumo_host_config_keys) {
        if (row_counts(row, desc)) write_row(path, row, settings, snapshot);
    }
    for (int player = 0; player < 2; ++player) {
        const int32_t source = settings->input_source[player];
        if (source == snapshot->input_source[player]) continue;
        const char* key = player == 0 ? "EnableGamepad1" : "EnableGamepad2";
        lumo_ini_set(path, "GamepadMap", key, source == 2 ? "true" : "false");
    }
}
