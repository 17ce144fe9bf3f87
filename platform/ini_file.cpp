/*
 * Edits settings text through byte spans rather than a parsed model, which is how everything
 * outside the changed span survives. LineCursor walks the lines, a header rule chosen by the
 * caller tells which of them open a section, and the key helpers locate the '=' and the value
 * behind it. The find functions return offsets into the text they were given, so a span holds only
 * until that text changes. No state is kept between calls, and only ini_publish touches the disk.
 */
#include "platform/ini_file.h"

#include "platform/atomic_file.h"

#include <algorithm>
#include <cstring>

namespace {
bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Folds ASCII letters only, whatever the locale; the bytes of other UTF-8 characters must match
// exactly.
char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Gives line.size() when nothing but blanks is left, so callers test the result before indexing
// with it.
size_t skip_blanks(std::string_view line, size_t at) {
    while (at < line.size() && is_blank(line[at]))
        ++at;
    return at;
}

// The line holds the prefix at `at`, compared without regard to case.
bool begins_nocase(std::string_view line, size_t at, std::string_view prefix) {
    // Testing at first keeps the unsigned subtraction from wrapping round.
    if (at > line.size() || line.size() - at < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (fold(line[at + i]) != fold(prefix[i])) return false;
    }
    return true;
}

// The text must not be null; ini_set_value checks that before it calls this.
bool holds_line_break(const char* text) { return std::strpbrk(text, "\r\n") != nullptr; }

// The span from `begin` to `end` without the blanks, tabs and CR in front of `end`.
IniSpan trimmed_span(std::string_view line, size_t begin, size_t end) {
    // Stopping at begin turns a value of nothing but blanks into an empty span rather than a
    // negative length.
    while (end > begin && (is_blank(line[end - 1]) || line[end - 1] == '\r'))
        --end;
    return IniSpan{begin, end - begin};
}

// Walks the lines: the current one runs from `start` to `end`, its LF or the end of the text.
struct LineCursor {
    // A view, not a copy: the text must outlive the cursor, and start and end are offsets into it.
    // They mean something only after next() has returned true.
    std::string_view text;
    size_t start = 0, end = 0;
    bool first = true;

    bool next() {
        // One past the old end is the byte behind the LF. After a last line without LF it is
        // text.size() + 1, which the test below also catches. A final LF opens no further line:
        // "a\n" has one line and "a\n\n" has two.
        start = first ? ini_bom_length(text) : end + 1;
        first = false;
        if (start >= text.size()) return false;
        const size_t lf = text.find('\n', start);
        end = lf == std::string_view::npos ? text.size() : lf;
        return true;
    }
    std::string_view line() const { return text.substr(start, end - start); }
};

// Where the '=' stands when the line holds the key (any case) at `at`, then blanks or tabs
// and '='; npos otherwise.
size_t key_equals_at(std::string_view line, size_t at, std::string_view key) {
    if (!begins_nocase(line, at, key)) return std::string_view::npos;
    // Only blanks may stand between key and '=', so the key "Vol" does not match "Volume = 5": the
    // next character is 'u'.
    const size_t equals = skip_blanks(line, at + key.size());
    return equals < line.size() && line[equals] == '=' ? equals : std::string_view::npos;
}

// Where the value of "key = value" begins when the key stands at `at`; npos when it does not.
size_t value_behind_key(std::string_view line, size_t at, std::string_view key) {
    // An empty key is refused here, since it would otherwise match a line such as "= 5".
    const size_t equals = key.empty() ? std::string_view::npos : key_equals_at(line, at, key);
    return equals == std::string_view::npos ? equals : skip_blanks(line, equals + 1);
}

bool blank_line(std::string_view line) {
    return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

// The first line the rule takes for the section's header.
bool find_header(std::string_view text, const char* section, IniHeaderRule rule,
                 LineCursor* found) {
    for (LineCursor cursor{text}; cursor.next();) {
        // Keeps the cursor on the header line, so that a caller can go on with next() from the
        // line behind it.
        if (rule(cursor.line(), section) != kIniWantedSection) continue;
        *found = cursor;
        return true;
    }
    return false;
}
} // namespace

size_t ini_bom_length(std::string_view text) {
    return text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
}

IniHeader ini_header_rule_prefix(std::string_view line, const char* section) {
    const size_t at = skip_blanks(line, 0);
    if (at >= line.size() || line[at] != '[') return kIniNotHeader;
    const std::string_view name = section;
    // The length test comes before the index, so an unclosed "[Controls" at the end of a line is
    // not read past. Text behind the ']' is ignored here, unlike in the config rule.
    if (begins_nocase(line, at + 1, name) && line.size() > at + 1 + name.size() &&
        line[at + 1 + name.size()] == ']')
        return kIniWantedSection;
    return kIniOtherSection;
}

IniHeader ini_header_rule_config(std::string_view line, const char* section) {
    const size_t at = skip_blanks(line, 0);
    if (at >= line.size() || line[at] != '[') return kIniNotHeader;
    const size_t comment = line.find('#', at);
    const IniSpan whole =
        trimmed_span(line, at, comment == std::string_view::npos ? line.size() : comment);
    const std::string_view name = section;
    // The length has to be the name plus two brackets: "[video] # main" trims to 7 characters and
    // matches "video" (5 + 2), while "[video] x" has 9 and is another section. That equality also
    // keeps the index of the ']' inside the line.
    const bool wanted = whole.length == name.size() + 2 && begins_nocase(line, at + 1, name) &&
                        line[at + 1 + name.size()] == ']';
    return wanted ? kIniWantedSection : kIniOtherSection;
}

// The bodies and ends are views into the text, which must outlive the result. Joined in order they
// give back the text, apart from a byte-order mark at its front.
std::vector<IniLine> ini_split_lines(std::string_view text) {
    std::vector<IniLine> lines;
    for (LineCursor cursor{text}; cursor.next();) {
        std::string_view body = cursor.line();
        size_t end_length = cursor.end < text.size() ? 1 : 0;
        // A CR counts as part of the line end only with an LF behind it; on a last line without LF
        // it stays in the body. "a=1\r\nb" gives "a=1" with "\r\n" at offset 0, then "b" with an
        // empty end at offset 5.
        if (end_length && !body.empty() && body.back() == '\r') {
            body.remove_suffix(1);
            end_length = 2;
        }
        lines.push_back(
            IniLine{cursor.start, body, text.substr(cursor.start + body.size(), end_length)});
    }
    return lines;
}

bool ini_key_rule_plain(std::string_view line, std::string_view key, IniSpan* value) {
    const size_t at = skip_blanks(line, 0);
    if (at >= line.size() || line[at] == '#' || line[at] == ';') return false;
    const size_t begin = value_behind_key(line, at, key);
    if (begin == std::string_view::npos) return false;
    // In "  Volume = 80 \r" the value begins at 11, and the blank and CR are dropped, giving
    // offset 11 and length 2. Passing null for value only asks whether the key is there.
    if (value) *value = trimmed_span(line, begin, line.size());
    return true;
}

bool ini_key_rule_config(std::string_view line, std::string_view key, IniSpan* value) {
    const size_t comment = line.find('#');
    // Without a '#', npos as the length keeps the whole line. The live part starts at 0, so its
    // offsets are valid in the full line: "a = 1 # x" gives offset 4, length 1.
    const std::string_view live = line.substr(0, comment);
    const size_t begin = value_behind_key(live, skip_blanks(live, 0), key);
    if (begin == std::string_view::npos) return false;
    if (value) *value = trimmed_span(live, begin, live.size());
    return true;
}

// The span must lie within the line. With offset 9, length 2 and "100", "volume = 80" becomes
// "volume = 100"; an empty span inserts.
std::string ini_replace_span(std::string_view line, IniSpan span, std::string_view value) {
    std::string result(line.substr(0, span.offset));
    result += value;
    result += line.substr(span.offset + span.length);
    return result;
}

bool ini_has_section(std::string_view text, const char* section, IniHeaderRule rule) {
    LineCursor header;
    return section && rule && find_header(text, section, rule, &header);
}

bool ini_find_value(std::string_view text, const char* section, const char* key, IniHeaderRule rule,
                    IniSpan* value) {
    if (!section || !key || !*key || !rule) return false;
    const std::string_view name = key;
    bool inside = false;
    for (LineCursor cursor{text}; cursor.next();) {
        const std::string_view line = cursor.line();
        const IniHeader header = rule(line, section);
        if (header != kIniNotHeader) {
            // Any header line settles the state afresh, so another section ends the search area
            // and a repeat of the wanted header opens it again.
            inside = header == kIniWantedSection;
            continue;
        }
        IniSpan span;
        // Key lines are read by the common rule whichever header rule is passed, so a '#' behind
        // the value counts as part of it.
        if (!inside || !ini_key_rule_plain(line, name, &span)) continue;
        // Moves the span from the line to the whole text: in "[a]\nx = 5\n" the line starts at 4
        // and the value at 4 within it, giving offset 8.
        if (value) *value = IniSpan{cursor.start + span.offset, span.length};
        return true;
    }
    return false;
}

bool ini_find_section(std::string_view text, const char* section, IniHeaderRule rule,
                      IniSection* out) {
    LineCursor cursor;
    if (!section || !rule || !out || !find_header(text, section, rule, &cursor)) return false;
    // A header that ends the text without LF has nothing behind it; the min keeps the empty body
    // at text.size().
    const size_t body = std::min(cursor.end + 1, text.size());
    out->header = IniSpan{cursor.start, cursor.end - cursor.start};
    out->filled_end = body;
    size_t end = text.size();
    // For "[a]\nx=1\n\n[b]\n" the body is offset 4, length 5, and filled_end is 8, ahead of the
    // blank line. Comment lines count as filled. Any later header closes the section, even one
    // with the same name.
    while (cursor.next()) {
        if (rule(cursor.line(), section) != kIniNotHeader) {
            end = cursor.start;
            break;
        }
        if (!blank_line(cursor.line())) out->filled_end = std::min(cursor.end + 1, text.size());
    }
    out->body = IniSpan{body, end - body};
    return true;
}

bool ini_find_key_line(std::string_view text, IniSpan span, const char* key, IniKeyLine kind,
                       IniSpan* line) {
    // The offset is checked because substr throws behind the end of the text; a length that is too
    // long is merely cut.
    if (!key || !*key || span.offset > text.size()) return false;
    const std::string_view body = text.substr(span.offset, span.length);
    for (LineCursor cursor{body}; cursor.next();) {
        const std::string_view current = cursor.line();
        size_t at = skip_blanks(current, 0);
        if (kind == kIniKeyCommented) {
            if (at >= current.size() || current[at] != '#') continue;
            // Steps over a single '#', so "# key = 1" is found but "## key = 1" is not.
            at = skip_blanks(current, at + 1);
        } else if (at < current.size() && current[at] == '#') {
            continue;
        }
        if (key_equals_at(current, at, key) == std::string_view::npos) continue;
        // The cursor ran over the span alone, so its start is moved back to an offset in the whole
        // text. A CR before the LF stays in the length.
        if (line) *line = IniSpan{span.offset + cursor.start, current.size()};
        return true;
    }
    return false;
}

bool ini_set_value(std::string_view text, const char* section, const char* key, const char* value,
                   IniHeaderRule rule, const char* newline, std::string* out) {
    if (!section || !key || !*key || !value || !rule || !newline || !out) return false;
    // Checked before any search, so that a value cannot bring lines or headers of its own into the
    // file.
    if (holds_line_break(section) || holds_line_break(key) || holds_line_break(value)) return false;
    IniSpan span;
    // Each branch builds its result apart and assigns *out last, so text may be a view of the
    // string that out points to.
    if (ini_find_value(text, section, key, rule, &span)) {
        *out = ini_replace_span(text, span, value);
        return true;
    }
    const std::string line = std::string(key) + " = " + value + newline;
    std::string result(text);
    if (LineCursor header; find_header(text, section, rule, &header)) {
        // A new key becomes the first line of its section: setting x to 5 in "[a]\ny=2\n" gives
        // "[a]\nx = 5\ny=2\n". The offset found in text is valid in result, which is still an
        // unchanged copy.
        if (header.end < text.size())
            result.insert(header.end + 1, line);
        else
            result += newline + line;
        *out = std::move(result);
        return true;
    }
    // Without this, the new header would be glued to an unfinished last line and not be seen as a
    // header.
    if (!result.empty() && result.back() != '\n') result += newline;
    result += "[" + std::string(section) + "]" + newline + line;
    *out = std::move(result);
    return true;
}

bool ini_insert_at_section_end(std::string* text, const char* section, IniHeaderRule rule,
                               std::string_view lines, const char* newline) {
    IniSection found;
    if (!text || !newline || !ini_find_section(*text, section, rule, &found)) return false;
    size_t end = found.body.offset + found.body.length;
    // Only a section that runs to the end of the text can lack its LF. The newline moves the end,
    // so the insertion point is taken again.
    if (end == text->size() && !text->empty() && text->back() != '\n') {
        *text += newline;
        end = text->size();
    }
    // The block lands behind any blank lines that close the section, where filled_end would put it
    // ahead of them. The lines must not be a view into *text, whose buffer may move as it grows.
    text->insert(end, lines);
    return true;
}

void ini_append_section(std::string* text, const char* section, std::string_view lines,
                        const char* newline) {
    // Does not look for an existing section, so a second call adds a second header. "x=1" becomes
    // "x=1\n\n[a]\n" and the lines; an empty text starts with the blank line too.
    if (!text || !section || !newline) return;
    if (!text->empty() && text->back() != '\n') *text += newline;
    *text += newline;
    *text += "[";
    *text += section;
    *text += "]";
    *text += newline;
    *text += lines;
}

bool ini_publish(const char* path, std::string_view text) {
    // The bytes go out as they are, with no newline or byte-order mark added.
    return path && atomic_file_write(path, text.data(), text.size());
}
