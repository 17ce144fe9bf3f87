/*
 * Merges the current g_config values into the text of an existing config file while keeping
 * unrelated lines. WriteConfigFile builds a local table of rows, fills in their values, reads the
 * file, walks its lines and then adds the rows that no line took. The passes share that table
 * through two flags: written means the row needs no placing any more, suppressed means the file's
 * own lines for the key are left alone. The order matters, because formatting can set both flags
 * before the walk, and the walk's written flags decide what the last pass adds.
 */
#include "host/config_write.h"

#include "host/config.h"
#include "platform/ini_file.h"
#include "runtime/host_link.h"
#include "services/text.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// The sections the walk tracks: the rows' own, then the two that hold older key names.
constexpr const char* kSections[] = {"Graphics",   "Sound",  "GamepadMap", "General", "Netplay",
                                     "Controller", "Rewind", "KeyMap",     "Video",   "Emulation"};
// The index into kSections is also the walk's current section and its slot in seen, so the three
// stay in step when a section is added.
constexpr int kSectionCount = sizeof kSections / sizeof kSections[0];

// [Video] and [Emulation] keep older names of five settings; the reader takes them as these.
struct OlderName {
    // The key as it stands in [Video] or [Emulation].
    const char* key;
    // Section and row_key together pick the row whose value the line receives; refresh_value uses
    // the found row directly, so the pair must exist in the table.
    const char* section;
    const char* row_key;
};
constexpr OlderName kOlderNames[] = {{"FrameBlend", "Graphics", "FrameBlend"},
                                     {"Vsync", "Graphics", "VSync"},
                                     {"Renderer", "Graphics", "Renderer"},
                                     {"LinearFilter", "Graphics", "LinearFiltering"},
                                     {"RunAhead", "General", "RunAhead"}};

const char* bool_word(u8 value) { return value ? "true" : "false"; }
// Any non-zero flag goes out as 1, so a stored 2 does not reach the file.
int bit(u8 value) { return value ? 1 : 0; }

// Fills the table with section, key, an empty value and both flags clear. The 25 named rows take 0
// to 24, the players' pairs 25 to 36 and the last five 37 to 41, so kKvsRowCount has to agree with
// 42 rows. This order is also the order in which missing rows and sections are added.
void name_rows(KvsRow* rows) {
    static const char* const kNames[][2] = {{"Graphics", "Mode7Enabled"},
                                            {"Graphics", "Mode7Scale"},
                                            {"Graphics", "Mode7Supersample"},
                                            {"Graphics", "WindowScale"},
                                            {"Graphics", "Fullscreen"},
                                            {"Graphics", "DisplayAspect"},
                                            {"Graphics", "OutputMethod"},
                                            {"Graphics", "LinearFiltering"},
                                            {"Graphics", "Shader"},
                                            {"Graphics", "Widescreen"},
                                            {"Sound", "EnableAudio"},
                                            {"Sound", "AudioFreq"},
                                            {"GamepadMap", "EnableGamepad1"},
                                            {"GamepadMap", "EnableGamepad2"},
                                            {"General", "SkipLauncher"},
                                            {"General", "BackgroundInput"},
                                            {"GamepadMap", "GamepadDeadzone"},
                                            {"Netplay", "PlayerName"},
                                            {"Graphics", "FrameBlend"},
                                            {"Graphics", "VSync"},
                                            {"Graphics", "Renderer"},
                                            {"General", "RunAhead"},
                                            {"Sound", "Volume"},
                                            {"Controller", "SourceP1"},
                                            {"Controller", "SourceP2"}};
    constexpr int kNamed = sizeof kNames / sizeof kNames[0];
    for (int i = 0; i < kNamed; ++i)
        rows[i] = KvsRow{kNames[i][0], kNames[i][1], {}, 0, 0};
    static const char* const kPlayerKeys[2][6] = {
        {"EnableGamepad3", "EnableGamepad4", "EnableGamepad5", "EnableGamepad6", "EnableGamepad7",
         "EnableGamepad8"},
        {"SourceP3", "SourceP4", "SourceP5", "SourceP6", "SourceP7", "SourceP8"}};
    // Players 3 to 8 alternate pad row and source row: p = 0 fills rows 25 and 26, p = 5 fills
    // rows 35 and 36.
    for (int p = 0; p < 6; ++p) {
        rows[kNamed + 2 * p] = KvsRow{"GamepadMap", kPlayerKeys[0][p], {}, 0, 0};
        rows[kNamed + 2 * p + 1] = KvsRow{"Controller", kPlayerKeys[1][p], {}, 0, 0};
    }
    // The array is local, but the rows copy pointers to string literals, which stay valid after
    // the return.
    const char* const kRest[][2] = {{"Rewind", "Enabled"},
                                    {"Rewind", "Depth"},
                                    {"Rewind", "Interval"},
                                    {"KeyMap", "VolumeUp"},
                                    {"KeyMap", "VolumeDown"}};
    for (int i = 0; i < 5; ++i)
        rows[kNamed + 12 + i] = KvsRow{kRest[i][0], kRest[i][1], {}, 0, 0};
}

// Setting written keeps the row from being placed or added; setting suppressed also keeps
// refresh_value from touching the file's lines for it. The row must exist, which holds here
// because format_rows formats each row before suppressing it.
void suppress(KvsRow* rows, const char* section, const char* key) {
    KvsRow* row = config_find_row(rows, kKvsRowCount, section, key);
    row->written = row->suppressed = 1;
}

// Every value from g_config, and the rows this title does not write marked done.
void format_rows(KvsRow* rows) {
    const HostConfig& c = g_config;
    KvsRow* r = rows;
    const int n = kKvsRowCount;
    // These three arrays are indexed by the stored setting; a value above 2 falls back to entry 0,
    // so a DisplayAspect of 7 is written as 4:3.
    static const char* const kAspects[] = {"4:3", "8:7", "1:1"};
    static const char* const kOutputs[] = {"SDL", "SDL-Software", "OpenGL"};
    static const char* const kVsync[] = {"0", "1", "adaptive"};
    config_format_row(r, n, "Graphics", "Mode7Enabled", "%d", c.Mode7Enabled);
    config_format_row(r, n, "Graphics", "Mode7Scale", "%u", c.Mode7Scale);
    config_format_row(r, n, "Graphics", "Mode7Supersample", "%u", c.Mode7Supersample);
    // A scale of 0 is written as 3.
    config_format_row(r, n, "Graphics", "WindowScale", "%d", c.WindowScale ? c.WindowScale : 3);
    config_format_row(r, n, "Graphics", "Fullscreen", "%d", c.Fullscreen);
    config_format_row(r, n, "Graphics", "DisplayAspect", "%s",
                      kAspects[c.DisplayAspect > 2 ? 0 : c.DisplayAspect]);
    config_format_row(r, n, "Graphics", "OutputMethod", "%s",
                      kOutputs[c.OutputMethod > 2 ? 0 : c.OutputMethod]);
    config_format_row(r, n, "Graphics", "LinearFiltering", "%d", bit(c.LinearFiltering));
    // A null Shader becomes an empty value, since a null pointer must not reach %s.
    config_format_row(r, n, "Graphics", "Shader", "%s", c.Shader ? c.Shader : "");
    config_format_row(r, n, "Graphics", "Widescreen", "%d", bit(c.Widescreen));
    config_format_row(r, n, "Sound", "EnableAudio", "%d", bit(c.EnableAudio));
    config_format_row(r, n, "Sound", "AudioFreq", "%d", c.AudioFreq);
    config_format_row(r, n, "General", "SkipLauncher", "%d", bit(c.SkipLauncher));
    config_format_row(r, n, "General", "BackgroundInput", "%d", bit(c.BackgroundInput));
    config_format_row(r, n, "GamepadMap", "GamepadDeadzone", "%d", c.GamepadDeadzone);
    config_format_row(r, n, "Netplay", "PlayerName", "%s", c.PlayerName);
    config_format_row(r, n, "Graphics", "FrameBlend", "%d", bit(c.FrameBlend));
    config_format_row(r, n, "Graphics", "VSync", "%s", kVsync[c.VSync > 2 ? 0 : c.VSync]);
    config_format_row(r, n, "Graphics", "Renderer", "%s", c.Renderer[0] ? c.Renderer : "auto");
    config_format_row(r, n, "General", "RunAhead", "%d", c.RunAhead);
    config_format_row(r, n, "Sound", "Volume", "%d", c.Volume);
    const int players = config_max_players();
    for (int p = 0; p < kConfigPlayers; ++p) {
        char pad_key[24], source_key[16];
        std::snprintf(pad_key, sizeof pad_key, "EnableGamepad%d", p + 1);
        std::snprintf(source_key, sizeof source_key, "SourceP%d", p + 1);
        config_format_row(r, n, "GamepadMap", pad_key, "%s", bool_word(c.EnableGamepad[p]));
        config_format_row(r, n, "Controller", source_key, "%d", c.SourceP[p]);
        // The first two players' rows are written whatever the title's count. With 4 players, p =
        // 4 to 7 are suppressed, which leaves EnableGamepad5 to 8 and SourceP5 to 8 as the file
        // has them.
        if (p >= 2 && p >= players) {
            suppress(r, "GamepadMap", pad_key);
            suppress(r, "Controller", source_key);
        }
    }
    config_format_row(r, n, "Rewind", "Enabled", "%d", bit(c.RewindEnabled));
    config_format_row(r, n, "Rewind", "Depth", "%d", c.RewindDepth);
    config_format_row(r, n, "Rewind", "Interval", "%d", c.RewindInterval);
    if (!config_rewind_rows_enabled()) {
        for (const char* key : {"Enabled", "Depth", "Interval"})
            suppress(r, "Rewind", key);
    }
    // These two values are fixed text, not taken from g_config, and they reach the file only when
    // the volume keys were migrated; otherwise the user's own bindings stay.
    config_format_row(r, n, "KeyMap", "VolumeUp", "%s", "Keypad +");
    config_format_row(r, n, "KeyMap", "VolumeDown", "%s", "Keypad -");
    if (!config_volume_keys_migrated()) {
        suppress(r, "KeyMap", "VolumeUp");
        suppress(r, "KeyMap", "VolumeDown");
    }
}

// The section of a header line by the reader's rule: an index of kSections, or -1 for any
// other section.
int section_index(std::string_view line) {
    for (int i = 0; i < kSectionCount; ++i)
        if (ini_header_rule_config(line, kSections[i]) == kIniWantedSection) return i;
    return -1;
}

// The line sets the key, live or commented out.
bool names_key(std::string_view line, const char* key) {
    // The first test finds a live setting, the second one that is commented out, searching the
    // single line as if it were a whole text.
    return ini_key_rule_config(line, key, nullptr) ||
           ini_find_key_line(line, IniSpan{0, line.size()}, key, kIniKeyCommented, nullptr);
}

// The walk drops these lines from [Sound], live or commented out, instead of copying them.
bool is_msu1_line(std::string_view line) {
    return names_key(line, "Msu1Enabled") || names_key(line, "Msu1Dir");
}

// The line again, with the value of a later line of an owned key (or of its older name)
// made current.  False when the line sets none of them.
bool refresh_value(KvsRow* rows, const char* section, std::string_view line, std::string* out) {
    // Only the value's span is replaced, so the rest of the line survives. The line break is left
    // to the caller.
    IniSpan span;
    for (int i = 0; i < kKvsRowCount; ++i) {
        const KvsRow& row = rows[i];
        // Suppressed rows are passed over but written ones are not: a row already placed is just
        // the case where a later duplicate needs the new value.
        if (row.suppressed || std::strcmp(row.section, section) != 0) continue;
        if (!ini_key_rule_config(line, row.key, &span)) continue;
        *out += ini_replace_span(line, span, row.value);
        return true;
    }
    // No table row belongs to [Video] or [Emulation], so the loop above never matches there and
    // the older names decide.
    if (std::strcmp(section, "Video") != 0 && std::strcmp(section, "Emulation") != 0) return false;
    for (const OlderName& older : kOlderNames) {
        if (!ini_key_rule_config(line, older.key, &span)) continue;
        const KvsRow* row = config_find_row(rows, kKvsRowCount, older.section, older.row_key);
        *out += ini_replace_span(line, span, row->value);
        return true;
    }
    return false;
}

// The lines of the file with the owned ones replaced, LF after each.
std::string walk_lines(std::string_view text, KvsRow* rows) {
    // A byte order mark at the start is carried over to the output.
    std::string out(text.substr(0, ini_bom_length(text)));
    out.reserve(text.size() + 1024);
    int current = -1;
    bool first_appearance = false;
    bool seen[kSectionCount] = {};
    for (const IniLine& l : ini_split_lines(text)) {
        std::string_view line = l.body;
        // Dropping the carriage return turns CRLF files into LF ones, so kept and new lines end
        // alike.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // The empty name asks only whether the line is a header at all; section_index then finds
        // which one. Lines before the first header, or under a section not in kSections, are
        // copied with current at -1.
        if (ini_header_rule_config(line, "") != kIniNotHeader) {
            // A section is marked when it is left, before the new header is looked up, so even
            // [Sound] directly followed by another [Sound] counts as a repeat.
            if (current >= 0) seen[current] = true;
            current = section_index(line);
            first_appearance = current >= 0 && !seen[current];
        } else if (current >= 0) {
            const char* section = kSections[current];
            bool taken = false;
            // In a section's first appearance, the first line naming an unwritten row's key gives
            // its place to that row, even if commented out. With Volume at 80, "# Volume = 50"
            // becomes "Volume = 80", and a live "Volume = 30" further down is then refreshed to 80
            // below. Repeats of the section only get refreshed.
            for (int i = 0; i < kKvsRowCount && first_appearance && !taken; ++i) {
                KvsRow& row = rows[i];
                if (row.written || std::strcmp(row.section, section) != 0) continue;
                if (!names_key(line, row.key)) continue;
                config_append_row(&out, row);
                row.written = 1;
                taken = true;
            }
            if (taken) continue;
            if (std::strcmp(section, "Sound") == 0 && is_msu1_line(line)) continue;
            if (refresh_value(rows, section, line, &out)) {
                out += '\n';
                continue;
            }
        }
        out += line;
        out += '\n';
    }
    return out;
}

// Steps 4 and 5: each unwritten row at the end of its section's first appearance, or in a
// section of its own appended at the end, sections and rows in table order.
void add_missing_rows(std::string* text, KvsRow* rows) {
    for (int i = 0; i < kKvsRowCount; ++i) {
        if (rows[i].written) continue;
        std::string lines;
        // Starting at i is enough, since earlier rows of this section are already written.
        // Gathering them all means one insertion per section, and a missing section is appended
        // once with all its rows.
        for (int j = i; j < kKvsRowCount; ++j) {
            if (rows[j].written || std::strcmp(rows[j].section, rows[i].section) != 0) continue;
            config_append_row(&lines, rows[j]);
            rows[j].written = 1;
        }
        if (!ini_insert_at_section_end(text, rows[i].section, ini_header_rule_config, lines, "\n"))
            ini_append_section(text, rows[i].section, lines, "\n");
    }
}

// The whole file; false when it exists but cannot be read in full.
bool read_existing(const char* path, std::string* text) {
    std::FILE* f = std::fopen(path, "rb");
    // A file that does not exist counts as an empty one, so a new file can be written; any other
    // open error is a failure.
    if (!f) return errno == ENOENT;
    char chunk[65536];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        text->append(chunk, got);
    // A zero from fread can mean the end or an error, and ferror has to be asked before the file
    // is closed. After an error the text may hold only part of the file.
    const bool complete = !std::ferror(f);
    std::fclose(f);
    return complete;
}

} // namespace

// Section and key match without regard to case; the first match wins, and null means no such row.
KvsRow* config_find_row(KvsRow* rows, int count, const char* section, const char* key) {
    for (int i = 0; i < count; ++i)
        if (text_equal_nocase(rows[i].section, section) && text_equal_nocase(rows[i].key, key))
            return &rows[i];
    return nullptr;
}

// Formats one value into its row. A section and key pair missing from the table is a fatal error,
// so a new setting needs its row in name_rows first.
void config_format_row(KvsRow* rows, int count, const char* section, const char* key,
                       const char* format, ...) {
    KvsRow* row = config_find_row(rows, count, section, key);
    if (!row) host_fatal_error("WriteConfigFile: no kvs row for the requested key");
    va_list args;
    va_start(args, format);
    // The result is the length the full text needs, not what was stored, so one equal to the
    // buffer size already means a cut: the terminator needs a byte too.
    const int length = std::vsnprintf(row->value, sizeof row->value, format, args);
    va_end(args);
    // Written cut, a value (a long shader path) would name something else: the file keeps
    // its own line instead.
    if (length < 0 || static_cast<size_t>(length) >= sizeof row->value)
        row->written = row->suppressed = 1;
    // A line break would make lines of its own that the next read takes as settings.
    row->value[std::strcspn(row->value, "\r\n")] = '\0';
}

void config_append_row(std::string* buffer, const KvsRow& row) {
    *buffer += row.key;
    *buffer += " = ";
    *buffer += row.value;
    *buffer += '\n';
}

// A null or empty path means config.ini in the working directory. Failures are reported on stderr
// and leave g_settings_changed as it was, so the change still counts as unsaved.
void WriteConfigFile(const char* path) {
    const char* file = path && *path ? path : "config.ini";
    KvsRow rows[kKvsRowCount];
    name_rows(rows);
    format_rows(rows);
    std::string text;
    if (!read_existing(file, &text)) {
        // Writing now would lose the lines that could not be read.
        std::fprintf(stderr, "Warning: Unable to read config file %s\n", file);
        std::fprintf(stderr, "Warning: unable to write config file %s\n", file);
        return;
    }
    std::string out = walk_lines(text, rows);
    // This has to follow the walk: before it, rows that already have a line in the file would look
    // missing and be added twice.
    add_missing_rows(&out, rows);
    if (!ini_publish(file, out)) {
        std::fprintf(stderr, "Warning: unable to write config file %s\n", file);
        return;
    }
    g_settings_changed = 0; // what changed is on disk now
}
