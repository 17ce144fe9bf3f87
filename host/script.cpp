/*
 * Plays a text script of input and host actions, one step per frame. host_script_load parses the
 * whole file into g_script.entries, folding wait lines into the entry that follows, and one bad
 * line discards them all. host_script_step then walks the entries and returns the controller bits
 * for the frame. Presses, pokes, resets and state commands take up frames, while until, dump,
 * turbo and renderer finish within a frame and let the next entry begin in it. Forced pokes are
 * kept apart in g_forced and are written again on each step, even after the script has ended.
 */
#include "host/script.h"

#include "host/desktop_main.h"
#include "host/frame_loop.h"
#include "host/input.h"
#include "host/picture_geometry.h"
#include "host/present.h"
#include "host/title_descriptor.h"
#include "runtime/cpu_state.h"
#include "runtime/frame.h"
#include "runtime/state_file.h"
#include "services/debug_dump.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Has to be non-zero: run_host_command takes an entry whose command is 0 as a turbo switch.
constexpr int kToggleRenderer = 73;

// One parsed command. For a press, kind is the button mask itself, 12 bits for each of two
// controllers, so the kind flags must lie outside the low 24 bits.
struct ScriptEntry {
    u32 kind; // kind flags, or the controller bits of a press
    i32 frames;
    // Idle frames before the entry starts, summed from the wait lines ahead of it.
    i32 wait;
    i32 address;
    std::vector<u8> data;
    u8 width, not_equal;
    u16 value;
    // Used by until alone: waited counts the failed checks so far and is compared with timeout.
    i32 timeout, waited;
    i32 command;
    std::string dump_name;
    u8 save;
};

struct ForcedPoke {
    i32 address;
    std::vector<u8> data;
};

// The loaded script and its place in it. index equal to entries.size() means that all entries have
// run; this does not set ended, which takes a quit, a timeout or a failed load.
struct Script {
    std::vector<ScriptEntry> entries;
    size_t index;
    bool waiting;
    // Counts down the wait while waiting is set, then the frames the current entry still has to
    // last.
    i32 counter;
    bool ended, timed_out;
    // Bit 0 is set when a press uses the first controller, bit 1 when one uses the second.
    u32 connection;
};

Script g_script;
std::vector<ForcedPoke> g_forced;

// The words of a line: blank- and tab-separated.
std::vector<std::string> words_of(const std::string& text) {
    std::vector<std::string> words;
    size_t at = 0;
    while (true) {
        // After a word that reaches the end of the text, at is npos; the search then finds nothing
        // and the loop returns.
        at = text.find_first_not_of(" \t\r\v\f", at);
        if (at == std::string::npos) return words;
        const size_t end = text.find_first_of(" \t\r\v\f", at);
        words.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end;
    }
}

// A whole word as a number of the base (hexadecimal may begin with 0x) within lo..hi.
bool parse_number(const std::string& word, int base, long lo, long hi, long* out) {
    // strtol would accept a sign, so it is refused here.
    if (word.empty() || word[0] == '-' || word[0] == '+') return false;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(word.c_str(), &end, base);
    // The end check refuses trailing characters such as "12x". errno is needed where long is 32
    // bits: an overflow there yields LONG_MAX, which would pass a limit of INT_MAX.
    if (errno != 0 || end != word.c_str() + word.size() || value < lo || value > hi) return false;
    *out = value;
    return true;
}

// Two digits per byte in the order written: "A90F" gives A9, 0F. A 0x prefix is refused, because
// the pair "0x" does not parse as a whole number. On failure bytes may hold the pairs read so far.
bool parse_hex_bytes(const std::string& word, std::vector<u8>* bytes) {
    if (word.empty() || word.size() % 2 != 0) return false;
    bytes->clear();
    for (size_t i = 0; i < word.size(); i += 2) {
        long byte = 0;
        if (!parse_number(word.substr(i, 2), 16, 0, 0xFF, &byte)) return false;
        bytes->push_back(static_cast<u8>(byte));
    }
    return true;
}

// The sum is taken in 64 bits and may equal kWramSize, so data may end exactly on the last byte.
bool fits_wram(long address, size_t length) {
    return address >= 0 && static_cast<u64>(address) + length <= kWramSize;
}

// A name without a prefix means the first controller; p2: moves the bit up by 12, so "p2:a" gives
// 0x100 << 12 = 0x100000. Names match in lower case only. known is cleared on failure but never
// set, so the caller starts it as true.
u32 button_bits(const std::string& name, bool* known) {
    static const struct {
        const char* name;
        u32 bit;
    } kNames[] = {{"b", 0x001},  {"y", 0x002},    {"select", 0x004}, {"start", 0x008},
                  {"up", 0x010}, {"down", 0x020}, {"left", 0x040},   {"right", 0x080},
                  {"a", 0x100},  {"x", 0x200},    {"l", 0x400},      {"r", 0x800}};
    int shift = 0;
    std::string rest = name;
    if (rest.rfind("p1:", 0) == 0) {
        rest.erase(0, 3);
    } else if (rest.rfind("p2:", 0) == 0) {
        rest.erase(0, 3);
        shift = 12;
    }
    for (const auto& n : kNames)
        if (rest == n.name) return n.bit << shift;
    std::fprintf(stderr, "script: unknown button '%s'\n", name.c_str());
    *known = false;
    return 0;
}

// The bits of the names; *known clears when a name or a part is not one.
u32 buttons_of(const char* text, bool* known) {
    const std::string whole = text ? text : "";
    if (whole.find_first_of("+,|") == std::string::npos) return button_bits(whole, known);
    u32 bits = 0;
    size_t at = 0;
    // The <= lets a trailing separator produce an empty part, so "a+" is refused. "b+p2:a" gives
    // 0x001 | 0x100000 = 0x100001.
    while (at <= whole.size()) {
        const size_t end = std::min(whole.find_first_of("+,|", at), whole.size());
        const std::string part = whole.substr(at, end - at);
        if (part.empty() || part.size() > 31) {
            std::fprintf(stderr, "script: unknown button '%s'\n", part.c_str());
            *known = false;
            return 0;
        }
        bits |= button_bits(part, known);
        at = end + 1;
    }
    return bits;
}

void bad_line(const std::string& command, const std::string& line) {
    std::fprintf(stderr, "script: bad %s line: %s\n", command.c_str(), line.c_str());
}

// Adds the entry with the running wait total as its wait.
void append(ScriptEntry entry, i64* wait_total) {
    // The cast cannot overflow, since parse_line keeps the total within INT_MAX.
    entry.wait = static_cast<i32>(*wait_total);
    *wait_total = 0;
    if (entry.frames < 1) entry.frames = 1;
    g_script.entries.push_back(std::move(entry));
}

// A number of frames: decimal, 0 or more (0 lasts one frame).
bool parse_frames(const std::string& word, i32* frames) {
    long n = 0;
    if (!parse_number(word, 10, 0, INT_MAX, &n)) return false;
    *frames = static_cast<i32>(n);
    return true;
}

// One line's text (the comment already cut).  False when the line is malformed; the message
// has been printed.
bool parse_line(const std::string& line, i64* wait_total) {
    const std::vector<std::string> w = words_of(line);
    if (w.empty()) return true;
    const std::string& command = w[0];
    const size_t args = w.size() - 1;
    ScriptEntry e{};
    e.frames = 1;
    long number = 0;
    if (command == "wait") {
        // Adds no entry: the total goes to the next command. Waits of 10 and 5 before a press give
        // it a wait of 15, and a wait after the last command has no effect.
        if (args != 1 || !parse_number(w[1], 10, 0, INT_MAX, &number) ||
            *wait_total + number > INT_MAX) {
            bad_line(command, line);
            return false;
        }
        *wait_total += number;
        return true;
    }
    if (command == "press") {
        if (args < 1 || args > 2 || (args == 2 && !parse_frames(w[2], &e.frames))) {
            bad_line(command, line);
            return false;
        }
        bool known = true;
        e.kind = buttons_of(w[1].c_str(), &known);
        // button_bits or buttons_of has already printed the message.
        if (!known) return false;
        if (e.kind & 0xFFF) g_script.connection |= 1;
        if (e.kind & 0xFFF000) g_script.connection |= 2;
    } else if (command == "turbo") {
        if (args != 1 || (w[1] != "on" && w[1] != "off")) {
            std::fprintf(stderr, "script: expected 'turbo on' or 'turbo off': %s\n", line.c_str());
            return false;
        }
        e.kind = kScriptHostCommand | (w[1] == "on" ? 1u : 0u);
    } else if (command == "renderer") {
        if (args != 1 || w[1] != "toggle") {
            std::fprintf(stderr, "script: expected 'renderer toggle': %s\n", line.c_str());
            return false;
        }
        e.kind = kScriptHostCommand;
        e.command = kToggleRenderer;
    } else if (command == "loadstate" || command == "savestate") {
        // Without a slot, number is still 0 and slot 0 is used.
        if (args > 1 || (args == 1 && !parse_number(w[1], 10, 0, kScriptStateSlots - 1, &number))) {
            bad_line(command, line);
            return false;
        }
        // The slot shares kind with the flag; host_script_step takes it back out with the mask
        // 0x1F.
        e.kind = kScriptState | static_cast<u32>(number);
        e.save = command == "savestate";
    } else if (command == "reset" || command == "quit") {
        if (args != 0) {
            bad_line(command, line);
            return false;
        }
        e.kind = command == "reset" ? kScriptReset : kScriptQuit;
    } else if (command == "poke" || command == "pokefor" || command == "forcepoke") {
        const size_t wanted = command == "pokefor" ? 3 : 2;
        // Checks the end of the data as well as its start, so a poke cannot run past the end of
        // WRAM. Only pokefor takes a frame count; the other two keep the default of 1.
        if (args != wanted || !parse_number(w[1], 16, 0, kWramSize - 1, &number) ||
            !parse_hex_bytes(w[2], &e.data) || !fits_wram(number, e.data.size()) ||
            (wanted == 3 && !parse_frames(w[3], &e.frames))) {
            bad_line(command, line);
            return false;
        }
        e.kind = command == "forcepoke" ? kScriptForcedPoke : kScriptPoke;
        e.address = static_cast<i32>(number);
    } else if (command == "until" || command == "until16") {
        e.width = command == "until" ? 1 : 2;
        long value = 0, timeout = kScriptDefaultTimeout;
        // until16 also needs the byte after the address to be in range, since until_holds reads
        // both. The timeout is optional and counts frames.
        if (args < 3 || args > 4 || !parse_number(w[1], 16, 0, kWramSize - 1, &number) ||
            !fits_wram(number, e.width) || (w[2] != "==" && w[2] != "!=") ||
            !parse_number(w[3], 16, 0, e.width == 1 ? 0xFF : 0xFFFF, &value) ||
            (args == 4 && !parse_number(w[4], 10, 0, INT_MAX, &timeout))) {
            bad_line(command, line);
            return false;
        }
        e.kind = kScriptUntil;
        e.address = static_cast<i32>(number);
        e.not_equal = w[2] == "!=";
        e.value = static_cast<u16>(value);
        e.timeout = static_cast<i32>(timeout);
    } else if (command == "dump") {
        if (args != 1) {
            bad_line(command, line);
            return false;
        }
        e.kind = kScriptDump;
        e.dump_name = w[1];
    } else {
        std::fprintf(stderr, "script: unknown command '%s'\n", command.c_str());
        return false;
    }
    append(std::move(e), wait_total);
    return true;
}

// The run ends at its first frame with exit code 3.
void fail() { g_script.ended = g_script.timed_out = true; }

// Past the last entry counter is left alone, as the step loop stops on index before reading it.
void next_entry() {
    ++g_script.index;
    g_script.waiting = true;
    if (g_script.index < g_script.entries.size())
        g_script.counter = g_script.entries[g_script.index].wait;
}

void write_wram(i32 address, const std::vector<u8>& data) {
    if (fits_wram(address, data.size())) std::memcpy(g_ram + address, data.data(), data.size());
}

// until16 reads the low byte first: bytes 34 12 compare as 0x1234. The outer != flips the result
// when the script asked for "!=".
bool until_holds(const ScriptEntry& e) {
    u16 now = g_ram[e.address];
    if (e.width == 2) now = static_cast<u16>(now | g_ram[e.address + 1] << 8);
    return (now == e.value) != (e.not_equal != 0);
}

void run_dump(const ScriptEntry& e, u32 frame) {
    const char* folder = std::getenv("KORVATH_DUMP_DIR");
    int width = 0, height = 0;
    host_picture_size(&width, &height);
    // Rows are 256 pixels apart unless the title is widescreen, and at four bytes a pixel that is
    // 1024 bytes.
    const int stride = g_title && g_title->widescreen ? width : 256;
    const int result = state_dump(folder ? folder : "", e.dump_name.c_str(), g_frame_pixels,
                                  4 * stride, g_geometry.margin, height, frame);
    std::fprintf(stderr, "script f=%u dump %s %s\n", frame, e.dump_name.c_str(),
                 result != 0 ? "partial" : "ok");
}

void run_host_command(const ScriptEntry& e, u32 frame) {
    if (e.command) {
        host_command(e.command, true);
        // What the PPU draws with from the next frame on.
        std::fprintf(stderr, "script f=%u renderer=%s\n", frame,
                     g_geometry.render_flags & 1 ? "new" : "reference");
        return;
    }
    g_loop.turbo = (e.kind & 1) != 0;
    std::fprintf(stderr, "script f=%u turbo %s\n", frame, g_loop.turbo ? "on" : "off");
}

} // namespace

// Drops the previous script and its forced pokes before opening the file. On failure no entries
// remain and the ended and timed-out flags are both set. A file without commands loads
// successfully.
bool host_script_load(const char* path) {
    host_script_clear();
    std::FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f) {
        std::fprintf(stderr, "script: cannot open '%s'\n", path ? path : "");
        fail();
        return false;
    }
    g_script.entries.reserve(64);
    i64 wait_total = 0;
    bool good = true;
    std::string raw;
    for (int number = 1, c = 0; good && c != EOF; ++number) {
        raw.clear();
        while ((c = std::fgetc(f)) != EOF && c != '\n')
            raw += static_cast<char>(c);
        // A last line without a newline is still parsed; only an empty remainder ends the loop
        // here.
        if (c == EOF && raw.empty()) break;
        // The comment and the carriage return go before the length check, so neither counts
        // towards kScriptLineMax.
        std::string text = raw.substr(0, raw.find('#'));
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (text.size() > kScriptLineMax) {
            std::fprintf(stderr, "script: line %d is longer than %d characters\n", number,
                         kScriptLineMax);
            good = false;
        } else {
            good = parse_line(text, &wait_total);
        }
    }
    std::fclose(f);
    if (!good) {
        g_script.entries.clear();
        fail();
        return false;
    }
    if (!g_script.entries.empty()) {
        // The first entry is armed here; next_entry does the same for the later ones.
        g_script.waiting = true;
        g_script.counter = g_script.entries[0].wait;
        std::fprintf(stderr, "script: loaded %d entries from '%s'\n",
                     static_cast<int>(g_script.entries.size()), path);
    }
    return true;
}

void host_script_clear() {
    g_script = Script{};
    g_forced.clear();
}

// A failed load and an until that ran out share this flag, so callers cannot tell them apart by
// it.
bool host_script_failed() { return g_script.timed_out; }
bool host_script_ended() { return g_script.ended; }
bool host_script_timed_out() { return g_script.timed_out; }
u32 host_script_connection_bits() { return g_script.connection; }

// An unknown name prints a message and adds no bits, while the known names beside it still count.
// An empty part makes the whole result 0.
u32 host_script_buttons(const char* text) {
    bool known = true;
    return buttons_of(text, &known);
}

// Writes in the order the pokes were added, so on overlapping addresses the later one wins.
void host_apply_wram_pokes() {
    for (const ForcedPoke& poke : g_forced)
        write_wram(poke.address, poke.data);
}

// Call once per frame, as each call uses up a frame of the script. With "wait 3" and "press a 2",
// calls 1 to 3 return 0, calls 4 and 5 return 0x100 and call 6 returns 0 while moving on.
u32 host_script_step() {
    host_apply_wram_pokes();
    Script& s = g_script;
    const u32 frame = g_frame_counter;
    while (!s.ended && s.index < s.entries.size()) {
        ScriptEntry& e = s.entries[s.index];
        if (s.waiting) {
            if (s.counter > 0) {
                --s.counter;
                return 0;
            }
            s.waiting = false;
            s.counter = e.frames;
        }
        const u32 kind = e.kind;
        const bool lasting =
            (kind & (kScriptHostCommand | kScriptQuit | kScriptDump | kScriptUntil)) == 0;
        if (lasting) {
            // The move to the next entry takes a frame of its own with no buttons held, so two
            // presses in a row of the same button are seen as separate.
            if (s.counter < 1) {
                next_entry();
                return 0;
            }
            --s.counter;
            if (kind & kScriptState) {
                const int slot = static_cast<int>(kind & 0x1F);
                // The host is told only after a load that succeeded, not after a save.
                if (rt_slot_save_load(e.save ? 1 : 2, slot) && !e.save) host_after_state_load();
            } else if (kind & kScriptReset) {
                host_console_reset();
            } else if (kind & kScriptPoke) {
                write_wram(e.address, e.data);
            } else if (kind & kScriptForcedPoke) {
                // Held from this entry's own frame on.
                g_forced.push_back(ForcedPoke{e.address, e.data});
                write_wram(e.address, e.data);
            } else {
                return kind;
            }
            return 0;
        }
        if (kind & kScriptUntil) {
            if (!until_holds(e)) {
                // With a timeout of 2, the first two failed checks wait and the third ends the
                // script.
                if (++e.waited > e.timeout) {
                    std::fprintf(stderr, "script f=%u until %05X timed out after %d frames\n",
                                 frame, static_cast<unsigned>(e.address), e.timeout);
                    s.ended = s.timed_out = true;
                }
                return 0;
            }
            std::fprintf(stderr, "script f=%u until %05X ok after %d frames\n", frame,
                         static_cast<unsigned>(e.address), e.waited);
        } else if (kind & kScriptDump) {
            run_dump(e, frame);
        } else if (kind & kScriptHostCommand) {
            run_host_command(e, frame);
        } else {
            std::fprintf(stderr, "script f=%u quit\n", frame);
            s.ended = true;
            return 0;
        }
        // No return here: the loop goes on, so a dump after an until with no wait between them
        // captures the same frame in which the condition held.
        next_entry();
    }
    return 0;
}
