/*
 * Keeps the controller bindings of each spec in memory and mirrors them in an ini file. The public
 * calls that need a store get it from pad_binds_open, which returns the cached one while the path
 * stays the same and otherwise reads the file, repairs it and writes it back if needed. Calls that
 * change something edit one device and then save the whole store. A source is looked up in the
 * pad's own row, then in [mapping], then in the spec. The stores are shared static state without a
 * lock, so callers must not overlap.
 */
#include "launcher/lumo_pad_binds.h"

#include "launcher/lumo_bind_file.h"
#include "platform/sdl3_compat.h"
#include "services/text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
constexpr size_t kLineLimit = 255;

// A slot is free while its spec is null. Once claimed it stays with that spec until the program
// ends, so store pointers remain valid, though their contents change on a reload.
PadBindStore g_stores[LUMO_PAD_MAX_STORES];

// The clamp keeps each loop over inputs inside the kPadBindInputs rows of a device, whatever
// number the spec gives.
int input_count(const PadBindSpec* spec) { return std::clamp(spec->input_count, 0, kPadBindInputs); }

// Never returns null: a missing table or entry becomes empty text, which means no default. The
// input must already be below input_count.
const char* spec_default(const PadBindSpec* spec, int input) {
    const char* source = spec->default_sources ? spec->default_sources[input] : nullptr;
    return source ? source : "";
}

// The detour through std::string supplies the terminator a string_view lacks, and lets from point
// into the target itself.
template <size_t N> void copy(char (&to)[N], std::string_view from) {
    text_copy_utf8(to, N, std::string(from).c_str());
}

// A device's text as one line of the file.
std::string one_line(const char* text) {
    // A name such as "Pad", a line break and "[mapping]" would otherwise open a section of its own
    // in the saved file. Each break becomes one space.
    std::string line(text);
    std::replace(line.begin(), line.end(), '\r', ' ');
    std::replace(line.begin(), line.end(), '\n', ' ');
    return line;
}

// Stores are matched by the address of the spec and not by its contents. A spec must therefore
// stay alive at one address; a fresh copy for each call would use up the slots.
PadBindStore* store_for_spec(const PadBindSpec* spec) {
    if (!spec) return nullptr;
    for (PadBindStore& store : g_stores)
        if (store.spec == spec) return &store;
    for (PadBindStore& store : g_stores) {
        if (store.spec) continue;
        // Leaves loaded at zero, which makes pad_binds_open read the file for the new store.
        std::memset(&store, 0, sizeof store);
        store.spec = spec;
        return &store;
    }
    std::fprintf(stderr, "[pad_binds] no free store for spec %p \u2014 raise LUMO_PAD_MAX_STORES\n",
                 static_cast<const void*>(spec));
    return nullptr;
}

// The comparison is exact, and load lower-cases the GUIDs of the file, so callers need to pass
// lower case to meet those pads.
PadBindDevice* find(PadBindStore* store, const char* guid) {
    if (!guid || !*guid) return nullptr;
    for (PadBindDevice& device : store->devices)
        if (device.present && std::strcmp(device.guid, guid) == 0) return &device;
    return nullptr;
}

void fill_sources(const PadBindStore* store, PadBindDevice* device) {
    const int count = input_count(store->spec);
    for (int i = 0; i < count; ++i) {
        copy(device->sources[i], spec_default(store->spec, i));
        // An empty [mapping] source does not override: a row of "none" there still leaves a new
        // pad with the spec's default.
        if (store->default_sources[i][0]) copy(device->sources[i], store->default_sources[i]);
    }
}

// Callers rule out an empty GUID first, because find never matches one and each call would take
// another slot. Returns null when all slots are in use.
PadBindDevice* find_or_add(PadBindStore* store, const char* guid) {
    if (PadBindDevice* known = find(store, guid)) return known;
    for (PadBindDevice& device : store->devices) {
        if (device.present) continue;
        std::memset(&device, 0, sizeof device);
        device.present = 1;
        device.deadzone = store->spec->default_deadzone;
        copy(device.guid, guid ? guid : "");
        fill_sources(store, &device);
        return &device;
    }
    return nullptr;
}

// The first listed source only; "none" and "disabled" unbind.
void parse_row(const PadBindSpec* spec, char (*sources)[48], std::string_view name,
               std::string_view value) {
    // Only the file's side is lower-cased, so the spec's input names must be lower case and at
    // most 31 bytes long to be found. Rows with other names are ignored.
    const std::string key = bind_lower(name.substr(0, 31));
    const int count = input_count(spec);
    for (int i = 0; i < count; ++i) {
        if (key != spec->input_names[i]) continue;
        // 47 bytes and a terminator fill the 48 of a source. "A, b" becomes "a"; without a comma
        // find gives npos and the whole value stays.
        std::string source(value.substr(0, 47));
        source = bind_lower(bind_trim_space(source.substr(0, source.find(','))));
        if (source == "none" || source == "disabled") source.clear();
        copy(sources[i], source);
        return;
    }
}

// An input that took the direction another d-pad input still holds by default goes back
// to its own default.
bool repair_dpad(const PadBindSpec* spec, char (*sources)[48]) {
    const int first = std::max(spec->dpad_first, 0);
    // With dpad_first 4, dpad_count 4 and 16 inputs the range is 4 to 7. A count of zero leaves it
    // empty and nothing is repaired.
    const int last = std::min(spec->dpad_first + spec->dpad_count, input_count(spec));
    bool changed = false;
    for (int i = first; i < last; ++i) {
        if (!sources[i][0] || std::strcmp(sources[i], spec_default(spec, i)) == 0) continue;
        // Say up defaults to "dpup" and down to "dpdown". If both hold "dpdown", up goes back to
        // "dpup". If the two are swapped, neither holds its own default, so the swap stays.
        // Repairs happen in place, so an input just put back counts as holding its default for
        // those after it.
        for (int j = first; j < last; ++j) {
            if (j == i || std::strcmp(sources[j], spec_default(spec, j)) != 0) continue;
            if (std::strcmp(sources[i], spec_default(spec, j)) != 0) continue;
            copy(sources[i], spec_default(spec, i));
            changed = true;
            break;
        }
    }
    return changed;
}

// "[Mapping.AB] x" gives "mapping.ab". Without a closing bracket the rest of the line is the name,
// and a line that is no heading gives empty text.
std::string section_of(std::string_view line) {
    const size_t at = line.find_first_not_of(" \t");
    if (at == std::string_view::npos || line[at] != '[') return {};
    std::string_view name = line.substr(at + 1);
    name = name.substr(0, name.find(']'));
    return bind_lower(name.substr(0, 95));
}

// Names the sections that save drops and writes anew; all others are carried over. The dot in the
// prefix keeps a section such as "mappings" out of it.
bool managed(const std::string& section) {
    return section == "mapping" || section.starts_with("mapping.") || section == "gamepads";
}

void load(PadBindStore* store, std::vector<std::string>& lines) {
    const PadBindSpec* spec = store->spec;
    for (int i = 0; i < kPadBindInputs; ++i)
        copy(store->default_sources[i], i < input_count(spec) ? spec_default(spec, i) : "");
    std::memset(store->devices, 0, sizeof store->devices);
    // Marks the pads with a [mapping.GUID] section, whose rows must not be overwritten by the
    // refill at the end.
    bool own_section[kPadBindDevices] = {};
    std::string section;
    for (const std::string& raw : lines) {
        const std::string line = bind_trim_space(raw);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            section = section_of(line);
            // "mapping." has eight characters, so a longer name carries a GUID from the ninth on.
            // The pad is added at the heading with the [mapping] sources read so far; [mapping]
            // rows further down do not reach it.
            if (section.size() > 8 && section.starts_with("mapping."))
                if (PadBindDevice* device = find_or_add(store, section.c_str() + 8))
                    own_section[device - store->devices] = true;
            continue;
        }
        std::string name, value;
        if (!bind_split(line, &name, &value)) continue;
        name = bind_trim_space(name);
        value = bind_trim_space(value);
        if (section == "mapping") {
            parse_row(spec, store->default_sources, name, value);
        } else if (section.size() > 8 && section.starts_with("mapping.")) {
            PadBindDevice* device = find(store, section.c_str() + 8);
            // The pad is missing when there was no free slot at the heading; its rows are then
            // passed over.
            if (!device) continue;
            const std::string key = bind_lower(name.substr(0, 31));
            if (key == "deadzone")
                device->deadzone = std::clamp(bind_decimal(value), 0, 100);
            else if (key == "name_custom")
                device->name_custom = bind_decimal(value) != 0;
            else if (key == "name") {
                // The name in [gamepads] wins in either order: read earlier, it blocks this copy,
                // and read later, it overwrites it.
                if (!device->name[0]) copy(device->name, value);
            } else
                parse_row(spec, device->sources, name, value);
        } else if (section == "gamepads") {
            const std::string guid = bind_lower(name.substr(0, 39));
            if (guid.empty()) continue;
            if (PadBindDevice* device = find_or_add(store, guid.c_str())) copy(device->name, value);
        }
    }
    // Pads named in [gamepads] alone follow the [mapping] sources as the file has them.
    for (int d = 0; d < kPadBindDevices; ++d)
        if (store->devices[d].present && !own_section[d]) fill_sources(store, &store->devices[d]);
}

// Rebuilds the file from the store. Unmanaged sections are read back from disk and come first, the
// managed ones follow; blank lines, and comments inside managed sections, are not kept.
void save(PadBindStore* store) {
    const PadBindSpec* spec = store->spec;
    const int count = input_count(spec);
    int width = spec->key_width;
    if (width <= 0) {
        // 11 is the length of "name_custom", the longest fixed key, so the equals signs line up
        // even when all input names are shorter.
        width = 11;
        for (int i = 0; i < count; ++i)
            width = std::max(width, static_cast<int>(std::strlen(spec->input_names[i])));
    }
    std::vector<std::string> old;
    // Read without kLineLimit, as these lines are written back and must keep their full length.
    bind_file_lines(store->path, SIZE_MAX, &old);
    std::string text;
    // Starts true so that lines ahead of the first section, such as the header of an earlier save,
    // survive.
    bool keep = true;
    for (const std::string& line : old) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        const size_t at = line.find_first_not_of(" \t");
        if (line[at] == '[') keep = !managed(section_of(line));
        if (keep) text.append(line).push_back('\n');
    }
    // Added only when nothing was carried over, so a header still in the file is not doubled.
    if (text.empty() && spec->header) text = spec->header;

    // snprintf cuts a row that is too long, and the cut would take the line break with it. A
    // source of 47 bytes, " = " and the break leave 108 bytes for the name or width.
    char row[160];
    auto put_row = [&](const char* name, const char* value) {
        std::snprintf(row, sizeof row, "%-*s = %s\n", width, name, value);
        text += row;
    };
    bool named = false;
    for (const PadBindDevice& device : store->devices)
        named = named || (device.present && device.name[0]);
    if (named) {
        text += "[gamepads]\n";
        for (const PadBindDevice& device : store->devices)
            if (device.present && device.name[0])
                text += one_line(device.guid) + " = " + one_line(device.name) + "\n";
        text += "\n";
    }
    text += "[mapping]\n";
    // "none" keeps an unbound input unbound: load starts from the spec's defaults, so a row left
    // out would bring the default back.
    for (int i = 0; i < count; ++i)
        put_row(spec->input_names[i], store->default_sources[i][0] ? store->default_sources[i] : "none");
    text += "\n";
    // Every present pad gets a full section, even one known from [gamepads] alone. From the next
    // load on it has rows of its own and no longer follows [mapping].
    for (const PadBindDevice& device : store->devices) {
        if (!device.present) continue;
        text += "[mapping." + one_line(device.guid) + "]\n";
        put_row("deadzone", std::to_string(std::clamp(device.deadzone, 0, 100)).c_str());
        put_row("name_custom", device.name_custom ? "1" : "0");
        for (int i = 0; i < count; ++i)
            put_row(spec->input_names[i], device.sources[i][0] ? device.sources[i] : "none");
        text += "\n";
    }
    bind_file_write(store->path, text);
}

// Tells whether a line starts, after white space, with one of the spec's markers; the marker list
// ends with a null pointer. Without a list there is nothing to check and the file passes. A false
// result makes pad_binds_open save the file again.
bool holds_marker(const PadBindSpec* spec, const std::vector<std::string>& lines) {
    if (!spec->format_markers) return true;
    for (const std::string& line : lines) {
        const size_t at = line.find_first_not_of(" \t\r\n\v\f");
        if (at == std::string::npos) continue;
        for (const char* const* marker = spec->format_markers; *marker; ++marker)
            if (line.compare(at, std::strlen(*marker), *marker) == 0) return true;
    }
    return false;
}

// The store with the pad of the GUID (added when unknown); null without a GUID or room.
PadBindDevice* device_for_change(const PadBindSpec* spec, const char* path, const char* guid,
                                 PadBindStore** store) {
    *store = pad_binds_open(spec, path);
    if (!*store || !guid || !*guid) return nullptr;
    return find_or_add(*store, guid);
}

// For reading only: an unknown pad gives null and is not added, unlike device_for_change.
const PadBindDevice* known(const PadBindSpec* spec, const char* path, const char* guid) {
    PadBindStore* store = pad_binds_open(spec, path);
    return store ? find(store, guid) : nullptr;
}
} // namespace

// A spec has one store, so opening it with another path replaces the contents, and switching
// between two paths reads a file each time. Edits made to the file by others go unseen until
// pad_binds_reload.
PadBindStore* pad_binds_open(const PadBindSpec* spec, const char* path) {
    PadBindStore* store = store_for_spec(spec);
    if (!store) return nullptr;
    if (!path || !*path) path = "input.ini";
    if (store->loaded && std::strcmp(path, store->path) == 0) return store;
    copy(store->path, path);
    std::vector<std::string> lines;
    const bool exists = bind_file_lines(store->path, kLineLimit, &lines);
    load(store, lines);
    bool repaired = repair_dpad(spec, store->default_sources);
    for (PadBindDevice& device : store->devices)
        if (device.present) repaired = repair_dpad(spec, device.sources) || repaired;
    // A missing file is created here with the defaults.
    if (!exists || repaired || !holds_marker(spec, lines)) save(store);
    store->loaded = 1;
    return store;
}

// Clearing loaded is enough to make the next open read the file, which replaces all devices in the
// store.
PadBindStore* pad_binds_reload(const PadBindSpec* spec, const char* path) {
    if (PadBindStore* store = store_for_spec(spec)) store->loaded = 0;
    return pad_binds_open(spec, path);
}

int pad_binds_deadzone(const PadBindSpec* spec, const char* path, const char* guid) {
    const PadBindDevice* device = known(spec, path, guid);
    if (device) return std::clamp(device->deadzone, 0, 100);
    // For an unknown pad the spec's number is returned as it stands, without the clamp to 0 to
    // 100.
    return spec ? spec->default_deadzone : 0;
}

void pad_binds_source(const PadBindSpec* spec, const char* path, const char* guid, int input,
                      char* out, size_t size) {
    if (!out || size == 0) return;
    const char* text = "(unbound)";
    PadBindStore* store = pad_binds_open(spec, path);
    if (store && input >= 0 && input < input_count(spec)) {
        // An empty row of the pad falls through to the next level, so "(unbound)" appears only
        // when all three are empty, or when the store or input is invalid.
        const PadBindDevice* device = find(store, guid);
        if (device && device->sources[input][0])
            text = device->sources[input];
        else if (store->default_sources[input][0])
            text = store->default_sources[input];
        else if (spec_default(spec, input)[0])
            text = spec_default(spec, input);
    }
    text_copy_utf8(out, size, text);
}

int pad_binds_device_count(const PadBindSpec* spec, const char* path) {
    PadBindStore* store = pad_binds_open(spec, path);
    if (!store) return 0;
    return static_cast<int>(std::count_if(std::begin(store->devices), std::end(store->devices),
                                          [](const PadBindDevice& d) { return d.present != 0; }));
}

bool pad_binds_device_at(const PadBindSpec* spec, const char* path, int index, char* guid,
                         size_t guid_size, char* name, size_t name_size) {
    PadBindStore* store = pad_binds_open(spec, path);
    if (!store || index < 0) return false;
    for (const PadBindDevice& device : store->devices) {
        // Free slots do not count. With slots used, free, used and index 1, the first lowers index
        // to 0, the second is skipped and the third is the match.
        if (!device.present || index-- > 0) continue;
        if (guid && guid_size) text_copy_utf8(guid, guid_size, device.guid);
        if (!name || !name_size) return true;
        if (pad_binds_name_usable(device.name))
            text_copy_utf8(name, name_size, device.name);
        else if (std::strlen(device.guid) < 8)
            text_copy_utf8(name, name_size, "Controller");
        else
            pad_binds_display_name(device.guid, name, name_size);
        return true;
    }
    return false;
}

// Gives the stored name as it is, or empty text for an unknown pad; unlike pad_binds_device_at it
// puts no replacement in its place.
void pad_binds_device_name(const PadBindSpec* spec, const char* path, const char* guid, char* out,
                           size_t size) {
    if (!out || size == 0) return;
    const PadBindDevice* device = known(spec, path, guid);
    text_copy_utf8(out, size, device ? device->name : "");
}

int pad_binds_name_custom(const PadBindSpec* spec, const char* path, const char* guid) {
    const PadBindDevice* device = known(spec, path, guid);
    return device ? device->name_custom : 0;
}

void pad_binds_note_device(const PadBindSpec* spec, const char* path, const char* guid,
                           const char* name, int deadzone) {
    PadBindStore* store;
    PadBindDevice* device = device_for_change(spec, path, guid, &store);
    if (!device) return;
    // A name chosen by the user stays; a reported one replaces it only when the custom name is
    // empty.
    if (pad_binds_name_usable(name) && (!device->name_custom || !device->name[0]))
        copy(device->name, name);
    // A negative deadzone means "leave it as it is" here, while in pad_binds_set_device it asks
    // for the spec's default.
    if (deadzone >= 0) device->deadzone = std::min(deadzone, 100);
    save(store);
}

void pad_binds_rename(const PadBindSpec* spec, const char* path, const char* guid,
                      const char* name) {
    if (!name || !*name) return;
    PadBindStore* store;
    PadBindDevice* device = device_for_change(spec, path, guid, &store);
    if (!device) return;
    copy(device->name, name);
    device->name_custom = 1;
    save(store);
}

void pad_binds_set_device(const PadBindSpec* spec, const char* path, const char* guid,
                          const char* name, int custom, int deadzone) {
    PadBindStore* store;
    PadBindDevice* device = device_for_change(spec, path, guid, &store);
    if (!device) return;
    if (name && *name) copy(device->name, name);
    device->name_custom = custom != 0;
    if (deadzone < 0) deadzone = std::max(spec->default_deadzone, 0);
    device->deadzone = std::min(deadzone, 100);
    save(store);
}

void pad_binds_set_source(const PadBindSpec* spec, const char* path, const char* guid, int input,
                          int type, int code, int sign) {
    // Checked before the store is opened, so a bad input neither adds a pad nor writes the file.
    if (!spec || input < 0 || input >= input_count(spec)) return;
    PadBindStore* store;
    PadBindDevice* device = device_for_change(spec, path, guid, &store);
    if (!device) return;
    // A type other than 1 or 2 yields empty text, which unbinds the input.
    pad_binds_source_name(type, code, sign, device->sources[input], sizeof device->sources[input]);
    save(store);
}

void pad_binds_reset_device(const PadBindSpec* spec, const char* path, const char* guid) {
    PadBindStore* store;
    PadBindDevice* device = device_for_change(spec, path, guid, &store);
    if (!device) return;
    // Goes back to the spec's defaults and not to [mapping]. Name and deadzone stay, and an
    // unknown pad is added.
    for (int i = 0; i < input_count(spec); ++i)
        copy(device->sources[i], spec_default(spec, i));
    save(store);
}

void pad_binds_forget(const PadBindSpec* spec, const char* path, const char* guid) {
    PadBindStore* store = pad_binds_open(spec, path);
    if (!store) return;
    // Zeroing clears present, which frees the slot and leaves the pad out of the save that
    // follows.
    if (PadBindDevice* device = find(store, guid)) std::memset(device, 0, sizeof *device);
    save(store);
}

void pad_binds_sibling_path(const char* path, const char* name, char* out, size_t size) {
    if (!out || size == 0) return;
    out[0] = '\0';
    if (!name || !*name) return;
    std::string_view folder = path ? path : "";
    const size_t cut = folder.find_last_of("/\\");
    // Keeps the separator: "conf/input.ini" with "other.ini" gives "conf/other.ini". Without a
    // separator the result is the name alone.
    folder = cut == std::string_view::npos ? std::string_view() : folder.substr(0, cut + 1);
    std::snprintf(out, size, "%.*s%s", static_cast<int>(folder.size()), folder.data(), name);
}

void pad_binds_source_name(int type, int code, int sign, char* out, size_t size) {
    if (!out || size == 0) return;
    out[0] = '\0';
    if (type == 1) {
        const char* name = sdl3_gamepad_string_for_button(code);
        text_copy_utf8(out, size, name ? name : "");
    } else if (type == 2) {
        const char* name = sdl3_gamepad_string_for_axis(code);
        // An axis carries its direction as a last character: "leftx" with sign -1 becomes
        // "leftx-". A sign of zero counts as plus.
        std::snprintf(out, size, "%s%c", name && *name ? name : "axis", sign < 0 ? '-' : '+');
    }
}

// "Gamepad" in exactly this spelling counts as no name, so it never replaces a stored one in
// pad_binds_note_device.
bool pad_binds_name_usable(const char* name) {
    return name && *name && std::strcmp(name, "Gamepad") != 0;
}

void pad_binds_display_name(const char* guid, char* out, size_t size) {
    if (!out || size == 0) return;
    const size_t length = guid ? std::strlen(guid) : 0;
    if (length == 0)
        text_copy_utf8(out, size, "Controller");
    else if (length < 8)
        std::snprintf(out, size, "Controller %s", guid);
    else
        std::snprintf(out, size, "Controller \u2026%s", guid + length - 8);
}
