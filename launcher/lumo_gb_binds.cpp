#include "launcher/lumo_gb_binds.h"

#include "launcher/lumo_bind_file.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
constexpr const char* kInputs[kGbInputs] = {"up", "down", "left", "right",
                                            "a",  "b",    "start", "select"};
// Up W, Down S, Left A, Right D, Z J, X K, Return, Backspace Right Shift.
constexpr int32_t kDefaults[kGbInputs][2] = {{82, 26}, {81, 22}, {80, 4}, {79, 7},
                                             {29, 13}, {27, 14}, {40, 0}, {42, 229}};

struct Tables {
    int32_t keys[kGbInputs][2];
    bool loaded;
};
Tables g_gb;

std::string key_name(int input, int slot) {
    return "keyboard." + std::string(kInputs[input]) + "." + std::to_string(slot);
}

bool in_range(int input, int slot) {
    return input >= 0 && input < kGbInputs && slot >= 0 && slot < 2;
}

void ensure_loaded(const char* path) {
    if (!g_gb.loaded) binds_gb_init(path);
}

// Slot order of the dedupe rule: slots 0 of every input, then slots 1.
constexpr int kSlots = kGbInputs * 2;
int32_t& slot_key(int order) { return g_gb.keys[order % kGbInputs][order / kGbInputs]; }
int32_t slot_default(int order) { return kDefaults[order % kGbInputs][order / kGbInputs]; }

bool has_path(const char* path) { return path && *path; }
} // namespace

void binds_gb_init(const char* path) {
    std::memcpy(g_gb.keys, kDefaults, sizeof kDefaults);
    if (has_path(path)) binds_gb_load(path);
    binds_gb_dedupe();
    g_gb.loaded = true;
}

int32_t binds_gb_get_key(const char* path, int input, int slot) {
    if (!in_range(input, slot)) return 0;
    ensure_loaded(path);
    return g_gb.keys[input][slot];
}

void binds_gb_set_key(const char* path, int input, int slot, int32_t key) {
    if (!in_range(input, slot) || key < 0 || key > 511) return;
    ensure_loaded(path);
    for (int i = 0; key != 0 && i < kGbInputs; ++i)
        for (int s = 0; s < 2; ++s)
            if ((i != input || s != slot) && g_gb.keys[i][s] == key) g_gb.keys[i][s] = 0;
    g_gb.keys[input][slot] = key;
    if (has_path(path)) binds_gb_save(path);
}

void binds_gb_reset(const char* path) {
    if (!g_gb.loaded) {
        std::memcpy(g_gb.keys, kDefaults, sizeof kDefaults);
        if (has_path(path)) binds_gb_load(path);
        g_gb.loaded = true;
    }
    std::memcpy(g_gb.keys, kDefaults, sizeof kDefaults);
    if (has_path(path)) binds_gb_save(path);
}

void binds_gb_load(const char* path) {
    std::vector<std::string> lines;
    if (!bind_file_lines(path, 255, &lines)) return;
    for (const std::string& raw : lines) {
        const std::string line = bind_trim_space(raw);
        std::string name, value;
        if (line.empty() || line[0] == '#' || line[0] == ';' || !bind_split(line, &name, &value))
            continue;
        name = bind_trim_space(name);
        value = bind_trim_space(value);
        for (int i = 0; i < kGbInputs; ++i) {
            for (int s = 0; s < 2; ++s) {
                if (name != key_name(i, s)) continue;
                if (value == "none") {
                    g_gb.keys[i][s] = 0;
                } else if (value.starts_with("key:")) {
                    const int key = bind_decimal(value.substr(4));
                    if (key >= 0 && key < 512) g_gb.keys[i][s] = key;
                }
            }
        }
    }
}

void binds_gb_dedupe() {
    for (int order = 0; order < kSlots; ++order) {
        const int32_t key = slot_key(order);
        if (key == 0) continue;
        int winner = -1;
        for (int o = 0; o < kSlots && winner < 0; ++o)
            if (slot_key(o) == key && key != slot_default(o)) winner = o;
        for (int o = 0; o < kSlots && winner < 0; ++o)
            if (slot_key(o) == key) winner = o;
        for (int o = 0; o < kSlots; ++o)
            if (o != winner && slot_key(o) == key) slot_key(o) = 0;
    }
}

void binds_gb_save(const char* path) {
    std::vector<std::string> lines;
    bind_file_lines(path, SIZE_MAX, &lines);
    for (int i = 0; i < kGbInputs; ++i) {
        for (int s = 0; s < 2; ++s) {
            const std::string name = key_name(i, s);
            const std::string line =
                name + (g_gb.keys[i][s] ? "=key:" + std::to_string(g_gb.keys[i][s]) : "=none");
            const size_t at = bind_find_key_line(lines, 0, lines.size(), name);
            if (at < lines.size())
                lines[at] = line;
            else
                lines.push_back(line);
        }
    }
    bind_file_write_lines(path, lines);
}
