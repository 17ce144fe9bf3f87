/*
 * Turns the raw text of a release description into the pieces the update check needs. There is no
 * JSON parser: a field is found by searching for its quoted key, so the first occurrence wins at
 * whatever depth it stands. The notes have to be unescaped first, because cleaning and the digest
 * search both go line by line and need real line feeds; wrapping comes last, on the finished
 * dialog text. No state is kept between calls.
 */
#include "host/update_text.h"

#include "platform/release_check.h"
#include "services/text.h"

#include <cstring>
#include <string>

namespace {
// Behind the first occurrence of the key in double quotes; null when it is not there.
const char* after_key(const char* text, const char* key) {
    if (!text || !key) return nullptr;
    const std::string quoted = std::string("\"") + key + "\"";
    const char* at = std::strstr(text, quoted.c_str());
    return at ? at + quoted.size() : nullptr;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The four hex digits after "\u" at p (p points at the backslash); -1 when they are not all there.
long escape_unit(const char* p) {
    if (p[0] != '\\' || p[1] != 'u') return -1;
    long value = 0;
    for (int i = 2; i < 6; ++i) {
        const int digit = hex_digit(p[i]);
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

// Appends bytes only when all of them fit, so no character is ever cut in two.
struct Out {
    char* at;
    size_t capacity, length = 0;
    void put(const char* bytes, size_t n) {
        // The 1 is the terminator: with capacity 8 and length 5, two more bytes fit and three are
        // dropped. A dropped piece does not end the text, so a shorter one may still follow.
        if (length + n + 1 > capacity) return;
        std::memcpy(at + length, bytes, n);
        length += n;
        at[length] = '\0';
    }
};

void put_code_point(Out* out, unsigned long cp) {
    char bytes[4];
    size_t n;
    if (cp == 0) {
        bytes[0] = '?'; // a NUL would end the text here
        n = 1;
    } else if (cp < 0x80) {
        bytes[0] = static_cast<char>(cp);
        n = 1;
    } else if (cp < 0x800) {
        bytes[0] = static_cast<char>(0xC0 | cp >> 6);
        bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
        n = 2;
    } else if (cp < 0x10000) {
        // U+2022 gives E2 80 A2, the three bytes of kBullet.
        bytes[0] = static_cast<char>(0xE0 | cp >> 12);
        bytes[1] = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
        n = 3;
    } else {
        bytes[0] = static_cast<char>(0xF0 | cp >> 18);
        bytes[1] = static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        bytes[2] = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        bytes[3] = static_cast<char>(0x80 | (cp & 0x3F));
        n = 4;
    }
    out->put(bytes, n);
}

constexpr const char kBullet[] = "\xE2\x80\xA2";
constexpr const char kNotesCut[] = "...\n(The full notes are on the release page.)\n";
constexpr size_t kNoteLineMax = 2047, kCleanLineMax = 2043;

// Setup-pack, donation and digest lines leave no trace in the notes.
bool dropped_line(const std::string& line, const char* donation_label) {
    // The label is tested for being empty because finding an empty text succeeds in every line.
    // SHA-256 counts at the line start alone, the other two anywhere.
    return line.find("setup pack") != std::string::npos ||
           (donation_label && *donation_label && line.find(donation_label) != std::string::npos) ||
           line.compare(0, 7, "SHA-256") == 0;
}

// One note line cleaned: heading marks, the bullet, bold marks, backquotes, link addresses.
std::string clean_line(const std::string& line) {
    size_t at = line.find_first_not_of('#');
    // Leading blanks go with or without heading marks, so an indented bullet is recognised too.
    // The position is not left as npos, because compare throws when its start lies behind the end
    // of the line.
    at = at == std::string::npos ? line.size() : line.find_first_not_of(' ', at);
    if (at == std::string::npos) at = line.size();
    std::string out;
    if (line.compare(at, 2, "- ") == 0) {
        out = std::string(kBullet) + " ";
        at += 2;
    }
    // A link's label runs through the same loop, so marks inside it go too; these two positions
    // say where to jump. For [log](x) they are 4 and 7: log is copied, then reading resumes at 8.
    size_t link_close = std::string::npos, link_end = std::string::npos;
    while (at < line.size() && out.size() < kCleanLineMax) {
        if (at == link_close) { // "](address)": the address goes
            at = link_end + 1;
            link_close = std::string::npos;
            continue;
        }
        const char c = line[at];
        if (c == '*' && at + 1 < line.size() && line[at + 1] == '*') {
            at += 2;
            continue;
        }
        if (c == '`') {
            ++at;
            continue;
        }
        if (c == '[' && link_close == std::string::npos) {
            const size_t close = line.find(']', at + 1);
            if (close != std::string::npos && close + 1 < line.size() && line[close + 1] == '(') {
                const size_t end = line.find(')', close + 2);
                if (end != std::string::npos) {
                    link_close = close;
                    link_end = end;
                    ++at;
                    continue;
                }
            }
        }
        out += c;
        ++at;
    }
    return out;
}
} // namespace

bool update_json_string_field(const char* text, const char* key, char* out, size_t capacity,
                              const char** end) {
    if (out && capacity) out[0] = '\0';
    const char* at = after_key(text, key);
    if (at) at = std::strchr(at, '"');
    if (!at || !out || capacity == 0) {
        if (end) *end = at;
        return false;
    }
    ++at;
    size_t n = 0;
    while (*at && *at != '"' && n + 1 < capacity)
        out[n++] = *at++;
    out[n] = '\0';
    if (end) *end = at;
    return n > 0;
}

bool update_json_unescape_field(const char* text, const char* key, char* out, size_t capacity) {
    if (!out || capacity == 0) return false;
    out[0] = '\0';
    const char* at = after_key(text, key);
    if (!at) return false;
    while (*at == ' ' || *at == '\t' || *at == ':')
        ++at;
    // A null value counts as absent here; the search does not run on to a quote of some later
    // field.
    if (*at != '"') return false;
    ++at;
    Out o{out, capacity};
    while (*at && *at != '"') {
        if (*at != '\\') {
            o.put(at++, 1);
            continue;
        }
        const char e = at[1];
        // A backslash as the last character: stepping over two would pass the terminator.
        if (!e) break;
        if (e == 'n') {
            o.put("\n", 1);
        } else if (e == 't') {
            o.put(" ", 1);
        } else if (e == 'u') {
            const long unit = escape_unit(at);
            if (unit < 0) { // too few digits: nothing, and on behind the 'u'
                at += 2;
                continue;
            }
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                const long low = escape_unit(at + 6);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    put_code_point(&o, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                    at += 12;
                    continue;
                }
                o.put("?", 1);
            } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                o.put("?", 1);
            } else {
                put_code_point(&o, static_cast<unsigned long>(unit));
            }
            at += 6;
            continue;
        } else if (e != 'r') {
            // An escaped r writes nothing, so line ends sent as \r\n become single line feeds and
            // an empty line is really empty for the cleaner.
            o.put(&at[1], 1);
        }
        at += 2;
    }
    return o.length > 0;
}

long long update_version_number(const char* text) {
    int parts[3];
    if (release_tag_version(text, parts) < 2) return 0;
    // Minor and patch have to stay below 1000 to keep the order: 1.0.1000 and 1.1.0 both give
    // 1001000. The long long factors keep a large major number from overflowing an int.
    return parts[0] * 1000000LL + parts[1] * 1000LL + parts[2];
}

void update_clean_release_notes(const char* markdown, char* out, size_t capacity,
                                const char* donation_label) {
    if (!out || capacity == 0) return;
    out[0] = '\0';
    if (!markdown) return;
    // A buffer of 4096 gives a budget of 1500, one of 1000 gives 800, and 200 or less gives 0. The
    // rest is kept free for the closing notice.
    const size_t budget = capacity > 1700 ? 1500 : capacity > 200 ? capacity - 200 : 0;
    size_t total = 0;
    bool after_text = false;
    for (const char* at = markdown; *at;) {
        const char* lf = std::strchr(at, '\n');
        const size_t length = lf ? static_cast<size_t>(lf - at) : std::strlen(at);
        // Only the first 2047 bytes of a line are used, but the position moves past the whole
        // line, so the tail is not taken for a new one.
        const std::string raw(at, length < kNoteLineMax ? length : kNoteLineMax);
        at += length + (lf ? 1 : 0);
        // after_text is left alone, so empty lines on both sides of a dropped line still collapse
        // into one.
        if (dropped_line(raw, donation_label)) continue;
        const std::string line = clean_line(raw);
        if (line.empty()) {
            if (after_text && total + 2 <= capacity) out[total++] = '\n';
            after_text = false;
            out[total] = '\0';
            continue;
        }
        // One byte for the line feed and two in reserve: at 1400 of 1500 a line of 97 bytes fits
        // and one of 98 does not. The first line that does not fit ends the notes, even if shorter
        // ones follow.
        if (total + line.size() + 1 + 2 > budget) {
            if (capacity - total >= sizeof kNotesCut) {
                std::memcpy(out + total, kNotesCut, sizeof kNotesCut);
                total += sizeof kNotesCut - 1;
            }
            break;
        }
        std::memcpy(out + total, line.data(), line.size());
        total += line.size();
        out[total++] = '\n';
        out[total] = '\0';
        after_text = true;
    }
    while (total > 0 && out[total - 1] == '\n')
        out[--total] = '\0';
}

void update_wrap_text(const char* text, char* out, size_t capacity, int width) {
    if (!out || capacity == 0) return;
    out[0] = '\0';
    if (!text || width < 1) return;
    Out o{out, capacity};
    const size_t bullet = sizeof kBullet - 1;
    for (const char* line = text; *line;) {
        const char* lf = std::strchr(line, '\n');
        const char* line_end = lf ? lf : line + std::strlen(line);
        const bool is_bullet = std::strncmp(line, kBullet, bullet) == 0;
        const char* at = line;
        for (bool first = true; first || at < line_end; first = false) {
            const size_t indent = !first && is_bullet ? 2 : 0;
            // At width 90 a bullet's continuation gets 88 characters. The least is 1, so each
            // round moves forward.
            const size_t room = static_cast<size_t>(width) > indent ? width - indent : 1;
            const char* piece_end = line_end;
            const char* next = line_end;
            if (text_utf8_count(at, static_cast<size_t>(line_end - at)) > room) {
                // The first room characters; the break is the last blank among them or
                // right behind them, else the hard cut.
                const char* cut = at;
                for (size_t chars = 0; chars < room; ++chars) {
                    do
                        ++cut;
                    while ((static_cast<unsigned char>(*cut) & 0xC0) == 0x80);
                }
                // Starting at the cut itself keeps a word that exactly fills the room: with room
                // 5, "hello world" breaks after hello, while "hi there" goes back to the blank
                // after hi.
                const char* blank = cut;
                while (blank > at && *blank != ' ')
                    --blank;
                piece_end = next = blank > at ? blank : cut;
                while (piece_end > at && piece_end[-1] == ' ')
                    --piece_end;
            }
            const size_t bytes = static_cast<size_t>(piece_end - at);
            const size_t lead = first ? 0 : 1;
            // Checked for the whole piece before any of it is written, so put drops no part of it;
            // the 2 covers a line feed and the terminator.
            if (o.length + lead + indent + bytes + 2 > capacity) return;
            o.put("\n", lead);
            o.put("  ", indent);
            o.put(at, bytes);
            at = next;
            while (at < line_end && *at == ' ')
                ++at;
        }
        if (!lf) break;
        if (o.length + 2 > capacity) return;
        o.put("\n", 1);
        line = lf + 1;
    }
}

bool update_notes_sha256(const char* notes, char out[65]) {
    out[0] = '\0';
    for (const char* line = notes; line && *line;) {
        const char* lf = std::strchr(line, '\n');
        const char* end = lf ? lf : line + std::strlen(line);
        if (std::strncmp(line, "SHA-256", 7) == 0) {
            for (const char* p = line + 7; p + 64 <= end; ++p) {
                size_t n = 0;
                while (n < 64 && hex_digit(p[n]) >= 0)
                    ++n;
                // A longer run of hex digits is refused, since at every position in it one
                // neighbour is a digit. The 6 of SHA-256 counts as such a neighbour, so a
                // separator such as a colon or a blank has to stand before the digest.
                const bool whole = n == 64 && (p + 64 == end || hex_digit(p[64]) < 0) &&
                                   (p == line || hex_digit(p[-1]) < 0);
                if (!whole) continue;
                for (size_t i = 0; i < 64; ++i)
                    out[i] = static_cast<char>(p[i] >= 'A' && p[i] <= 'F' ? p[i] - 'A' + 'a' : p[i]);
                out[64] = '\0';
                return true;
            }
        }
        line = lf ? lf + 1 : end;
    }
    return false;
}
