#include "launcher/lumo_genesis_binds.h"

#include "launcher/lumo_bind_file.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
constexpr const char* kInputs[kGenesisInputs] = {"Up", "Down", "Left", "Right", "A", "B",
                                                 "C",  "Start", "X",  "Y",     "Z", "Mode"};
// Up Down Left Right Z X C Return A S D Backspace; I K J L N M Comma Right Shift U O P Slash.
constexpr int32_t kKeys[2][kGenesisInputs] = {{82, 81, 80, 79, 29, 27, 6, 40, 4, 22, 7, 42},
                                              {12, 14, 13, 15, 17, 16, 54, 229, 24, 18, 19, 56}};
constexpr int32_t kButtons[kGenesisInputs] = {11, 12, 13, 14, 1, 0, 2, 6, 3, 9, 10, 4};

struct Tables {
    int32_t keys[kGenesisPlayers][kGenesisInputs];
    GenesisPadSource pads[kGenesisPlayers][kGenesisInputs];
    bool loaded;
};
Tables g_genesis;

bool in_range(int player, int input) {
    return player >= 0 && player < kGenesisPlayers && input >= 0 && input < kGenesisInputs;
}

void ensure_loaded(const char* path) {
    if (!g_genesis.loaded) binds_genesis_init(path);
}

GenesisPadSource parse_pad(const std::string& value) {
    if (value.starts_with("button:")) return {1, bind_decimal(value.substr(7)), 0};
    if (value.starts_with("axis:"))
        return {2, bind_decimal(value.substr(5)), value[value.rfind(':') + 1] == '-' ? -1 : 1};
    return {};
}

std::string pad_text(const GenesisPadSource& pad) {
    if (pad.type == 1) return "button:" + std::to_string(pad.code);
    if (pad.type == 2) return "axis:" + std::to_string(pad.code) + ":" + (pad.sign < 0 ? "-" : "+");
    return "none";
}

bool starts_after_blanks(const std::string& line, std::string_view prefix) {
    const size_t at = line.find_first_not_of(" \t");
    return at != std::string::npos && line.compare(at, prefix.size(), prefix) == 0;
}
} // namespace

void binds_genesis_defaults(int player) {
    if (player < 0 || player >= kGenesisPlayers) return;
    for (int i = 0; i < kGenesisInputs; ++i) {
        g_genesis.keys[player][i] = player < 2 ? kKeys[player][i] : 0;
        g_genesis.pads[player][i] = {1, kButtons[i], 0};
    }
}

void binds_genesis_init(const char* path) {
    for (int p = 0; p < kGenesisPlayers; ++p)
        binds_genesis_defaults(p);
    binds_genesis_load(path);
    g_genesis.loaded = true;
}

int binds_genesis_input_index(const char* name) {
    for (int i = 0; name && i < kGenesisInputs; ++i)
        if (std::strcmp(name, kInputs[i]) == 0) return i;
    return -1;
}

void binds_genesis_load(const char* path) {
    std::vector<std::string> lines;
    if (!bind_file_lines(path, 511, &lines)) return;
    int player = -1;
    for (const std::string& raw : lines) {
        const std::string line = bind_trim(raw);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            player = -1;
            const size_t close = line.find(']');
            if (close == std::string::npos) continue;
            const std::string name = line.substr(1, close - 1);
            for (int p = 0; p < kGenesisPlayers; ++p)
                if (name == "input.p" + std::to_string(p + 1)) player = p;
            continue;
        }
        std::string name, value;
        if (player < 0 || !bind_split(line, &name, &value)) continue;
        name = bind_trim(name);
        value = bind_trim(value);
        if (name.starts_with("key.")) {
            const int input = binds_genesis_input_index(name.c_str() + 4);
            const int key = bind_decimal(value);
            if (input >= 0) g_genesis.keys[player][input] = key >= 0 && key < 512 ? key : 0;
        } else if (name.starts_with("pad.")) {
            const int input = binds_genesis_input_index(name.c_str() + 4);
            if (input >= 0) g_genesis.pads[player][input] = parse_pad(value);
        }
    }
}

int32_t binds_genesis_get_key(const char* path, int player, int input) {
    if (!in_range(player, input)) return 0;
    ensure_loaded(path);
    return g_genesis.keys[player][input];
}

GenesisPadSource binds_genesis_get_pad(const char* path, int player, int input) {
    if (!in_range(player, input)) return {};
    ensure_loaded(path);
    return g_genesis.pads[player][input];
}

void binds_genesis_set_key(const char* path, int player, int input, int32_t key) {
    if (!in_range(player, input) || key < 0 || key >= 512) return;
    ensure_loaded(path);
    g_genesis.keys[player][input] = key;
    binds_genesis_save(path, player);
}

void binds_genesis_set_pad(const char* path, int player, int input, int type, int code, int sign) {
    if (!in_range(player, input)) return;
    ensure_loaded(path);
    GenesisPadSource source{};
    if (type == 1 || type == 2) source = {type, code, type == 2 ? (sign < 0 ? -1 : 1) : 0};
    g_genesis.pads[player][input] = source;
    binds_genesis_save(path, player);
}

void binds_genesis_reset_player(const char* path, int player) {
    if (player < 0 || player >= kGenesisPlayers) return;
    ensure_loaded(path);
    binds_genesis_defaults(player);
    binds_genesis_save(path, player);
}

void binds_genesis_save(const char* path, int player) {
    if (player < 0 || player >= kGenesisPlayers) return;
    std::vector<std::string> lines;
    bind_file_lines(path, 511, &lines);
    const std::string header = "[input.p" + std::to_string(player + 1) + "]";
    std::vector<std::string> names, rows;
    for (int i = 0; i < kGenesisInputs; ++i) {
        names.push_back(std::string("key.") + kInputs[i]);
        rows.push_back(names.back() + " = " + std::to_string(g_genesis.keys[player][i]));
    }
    for (int i = 0; i < kGenesisInputs; ++i) {
        names.push_back(std::string("pad.") + kInputs[i]);
        rows.push_back(names.back() + " = " + pad_text(g_genesis.pads[player][i]));
    }
    size_t begin = 0;
    while (begin < lines.size() && !starts_after_blanks(lines[begin], header))
        ++begin;
    if (begin == lines.size()) {
        if (!lines.empty() && !lines.back().empty()) lines.emplace_back();
        lines.push_back(header);
        lines.insert(lines.end(), rows.begin(), rows.end());
    } else {
        size_t end = ++begin;
        while (end < lines.size() && !starts_after_blanks(lines[end], "["))
            ++end;
        for (size_t r = 0; r < rows.size(); ++r) {
            const size_t at = bind_find_key_line(lines, begin, end, names[r]);
            if (at < end) {
                lines[at] = rows[r];
            } else {
                lines.insert(lines.begin() + static_cast<long>(bind_filled_end(lines, begin, end)),
                             rows[r]);
                ++end;
            }
        }
    }
    bind_file_write_lines(path, lines);
}
