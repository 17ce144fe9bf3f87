/*
 * Reads a mod manifest in a small TOML-like syntax and fills a ModManifest from it. The text is
 * cut into lines, each loses its comment and outer blanks, and a [[name]] header opens a record
 * that the key = value lines after it fill. The value parsers write their result only on success.
 * Checks between records wait for the end of the text, since a record may name one declared
 * further down; a plugin is the exception and needs its feature above it. A failure stops the
 * reading and can leave the manifest partly filled.
 */
#include "mods/manifest.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace {

// The cast matters: std::isspace is undefined for a negative char, which a UTF-8 byte becomes
// where char is signed.
bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Uppercase digits are refused, so a hash has exactly one spelling and can be compared as text.
bool is_hex_lower(const std::string& text, size_t length) {
    if (text.size() != length) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Strips spaces and tabs only, unlike mods_trim, so a line break decoded from \n in a quoted list
// stays part of its item.
std::string trim_blanks(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    return text.substr(begin, end - begin);
}

// Empty parts are kept: "a,,b" gives three parts and an empty text gives one, so the caller
// decides what an empty item means. For the last part at is npos, and substr cuts the huge count
// down to the end of the text.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

// ADDR=VALUE with both halves as u32.
bool parse_pair(const std::string& item, uint32_t& address, uint32_t& value) {
    // The first = splits the pair: 0x10=1 gives 16 and 1, while 1=2=3 fails because = is no digit.
    // The address may already be written when the value half fails, so callers pass locals.
    const size_t eq = item.find('=');
    return eq != std::string::npos && mods_parse_u32(item.substr(0, eq), address) &&
           mods_parse_u32(item.substr(eq + 1), value);
}

// A version names exactly one folder under packages/<id>/, so it must not climb out.
bool usable_as_folder_name(const std::string& text) {
    // Bytes are compared unsigned, so UTF-8 bytes above 0x7F pass while control characters fail.
    // An empty text passes as well and has to be caught elsewhere.
    if (text == "." || text == "..") return false;
    for (unsigned char c : text)
        if (c < 0x20 || c == '/' || c == '\\' || c == ':') return false;
    return true;
}

// The kind of record whose keys are accepted at the moment. No header leads back to Top, so the
// package's own keys must stand before the first header.
enum class Section { Top, Target, Feature, Option, Choice, Plugin, Resource, Variant, Patch };

// Keeps a reference to the caller's manifest and the caller's error pointer, so it must not
// outlive either. Lines are fed in file order; after the last one, check_plugin and then validate
// must run.
struct Parser {
    Parser(ModManifest& manifest, std::string* error_out) : m(manifest), error(error_out) {}
    ModManifest& m;
    std::string* error;
    Section section = Section::Top;
    // A plugin has no record of its own: its two keys collect here until check_plugin files the id
    // under the feature.
    std::string plugin_feature, plugin_id;
    bool in_plugin = false;

    bool fail(const std::string& message) {
        if (error) *error = message;
        return false;
    }

    // A [[plugin]] section's claim is settled when the next header or the end is met.
    bool check_plugin() {
        // A claim is settled once, because in_plugin drops first. A section with neither key
        // filled is passed over without an error; one with a feature but no id fails the id check.
        if (!in_plugin) return true;
        in_plugin = false;
        if (plugin_feature.empty() && plugin_id.empty()) return true;
        // Only the features read so far are searched, so a plugin section must come after its
        // feature.
        for (ModFeature& f : m.features) {
            if (f.id != plugin_feature) continue;
            if (!mods_valid_id(plugin_id)) break;
            f.plugins.push_back(plugin_id);
            plugin_feature.clear();
            plugin_id.clear();
            return true;
        }
        return fail("plugin has an invalid feature or id");
    }

    bool header(const std::string& name) {
        // Has to run before the plugin branch clears the two strings, or the previous plugin would
        // be lost.
        if (!check_plugin()) return false;
        if (name == "target") {
            m.targets.emplace_back();
            section = Section::Target;
        } else if (name == "feature") {
            m.features.emplace_back();
            section = Section::Feature;
        } else if (name == "option") {
            m.options.emplace_back();
            section = Section::Option;
        } else if (name == "option.choice") {
            // A choice belongs to the option opened last, even if other sections stand between
            // them.
            if (m.options.empty()) return fail("option.choice appears before option");
            m.options.back().choices.emplace_back();
            section = Section::Choice;
        } else if (name == "plugin") {
            plugin_feature.clear();
            plugin_id.clear();
            in_plugin = true;
            section = Section::Plugin;
        } else if (name == "resource" || name == "external_rom") {
            // Both header names fill the same list, so a resource and an external_rom of one
            // feature cannot share an id.
            m.resources.emplace_back();
            section = Section::Resource;
        } else if (name == "variant") {
            m.variants.emplace_back();
            section = Section::Variant;
        } else if (name == "patch") {
            m.patches.emplace_back();
            section = Section::Patch;
        } else {
            return fail("unsupported manifest section [[" + name + "]]");
        }
        return true;
    }

    // False when the section has no such key or the value does not parse.
    bool assign(const std::string& key, const std::string& value) {
        using Str = std::string ModManifest::*;
        auto str = [&](std::string& field) { return mods_assign_string_value(value, field); };
        auto boolean = [&](uint8_t& field) { return mods_parse_bool(value, field); };
        auto content = [&](std::string& out) { return mods_parse_string(value, out); };
        // The header method adds a record to the matching list before it sets section, so each
        // back() below has an element to return. Apart from the keys that store nothing, a key
        // given twice keeps its later value.
        switch (section) {
        case Section::Top: {
            // Maps a key to the member it fills, so another plain string key needs only an entry
            // here. A key that is not in the map fails the line.
            static const std::map<std::string, Str> fields = {
                {"id", &ModManifest::id},     {"name", &ModManifest::name},
                {"author", &ModManifest::author},
                {"description", &ModManifest::description},
                {"license", &ModManifest::license}};
            // The number is written without quotes, which mods_parse_int does not take, and every
            // value but 1 is refused.
            if (key == "format_version") {
                int64_t v;
                if (!mods_parse_int(value, v) || v != 1) return false;
                m.format_version = 1;
                return true;
            }
            // Accepts the single word declarative and stores nothing.
            if (key == "resolver") {
                std::string word;
                return content(word) && word == "declarative";
            }
            // The value must still be a well-formed quoted string, though its content is dropped.
            if (key == "save_compatibility") {
                std::string ignored;
                return content(ignored);
            }
            if (key == "version") {
                std::string text;
                // An empty version gets through here and is refused by validate, with the message
                // for missing package fields.
                if (!content(text) || (!text.empty() && !usable_as_folder_name(text))) return false;
                m.version = std::move(text);
                return true;
            }
            const auto it = fields.find(key);
            return it != fields.end() && str(m.*(it->second));
        }
        case Section::Target: {
            ModTarget& t = m.targets.back();
            if (key == "game_id") return str(t.game_id);
            if (key == "rom_sha256") return str(t.rom_sha256);
            return false;
        }
        case Section::Feature: {
            ModFeature& f = m.features.back();
            if (key == "id") return str(f.id);
            if (key == "name") return str(f.name);
            if (key == "description") return str(f.description);
            if (key == "group") return str(f.group);
            if (key == "default_enabled") return boolean(f.default_enabled);
            if (key == "presentation_only") return boolean(f.presentation_only);
            if (key == "experimental") return boolean(f.experimental);
            // A second requires line replaces the first list; it does not add to it.
            if (key == "requires") {
                std::string text;
                return content(text) && mods_parse_requires(text, f.requires_refs);
            }
            return false;
        }
        case Section::Option: {
            ModOption& o = m.options.back();
            if (key == "feature") return str(o.feature);
            if (key == "id") return str(o.id);
            if (key == "label") return str(o.label);
            if (key == "description") return str(o.description);
            if (key == "group") return str(o.group);
            if (key == "type") {
                std::string word;
                if (!content(word)) return false;
                if (word == "boolean") o.type = MOD_OPTION_BOOLEAN;
                else if (word == "choice") o.type = MOD_OPTION_CHOICE;
                else if (word == "integer") o.type = MOD_OPTION_INTEGER;
                else return false;
                return true;
            }
            // The default is kept as text whichever way it is written: a quoted string gives its
            // content, true gives "true", and +05 gives "5". Whether it suits the option is left
            // to validate, because type, min, max, step and the choices may follow on later lines.
            if (key == "default") {
                uint8_t b;
                int64_t n;
                if (str(o.default_value)) return true;
                if (mods_parse_bool(value, b)) return o.default_value = b ? "true" : "false", true;
                if (mods_parse_int(value, n)) return o.default_value = std::to_string(n), true;
                return false;
            }
            if (key == "min") return mods_parse_int(value, o.min);
            if (key == "max") return mods_parse_int(value, o.max);
            if (key == "step") return mods_parse_int(value, o.step);
            return false;
        }
        case Section::Choice: {
            ModChoice& c = m.options.back().choices.back();
            if (key == "value") return str(c.value);
            if (key == "label") return str(c.label);
            return false;
        }
        case Section::Plugin:
            if (key == "feature") return str(plugin_feature);
            if (key == "id") return str(plugin_id);
            return false;
        case Section::Resource: {
            ModResource& r = m.resources.back();
            static const std::map<std::string, std::string ModResource::*> fields = {
                {"feature", &ModResource::feature},
                {"id", &ModResource::id},
                {"label", &ModResource::label},
                {"description", &ModResource::description},
                {"format", &ModResource::format},
                {"identity", &ModResource::identity},
                {"normalized_sha1", &ModResource::normalized_sha1},
                {"sha256", &ModResource::sha256},
                {"normalized_sha256", &ModResource::normalized_sha256},
                {"shared_key", &ModResource::shared_key},
                {"file_patterns", &ModResource::file_patterns},
                {"file_description", &ModResource::file_description}};
            if (key == "size") {
                int64_t n;
                // Zero and negative sizes must fail before the cast, which would turn -1 into
                // 18446744073709551615.
                if (!mods_parse_int(value, n) || n <= 0) return false;
                r.size = uint64_t(n);
                return true;
            }
            if (key == "required") return boolean(r.required);
            const auto it = fields.find(key);
            return it != fields.end() && str(r.*(it->second));
        }
        case Section::Variant: {
            ModVariant& v = m.variants.back();
            static const std::map<std::string, std::string ModVariant::*> fields = {
                {"feature", &ModVariant::feature},
                {"id", &ModVariant::id},
                {"display_name", &ModVariant::display_name},
                {"module", &ModVariant::module},
                {"save_namespace", &ModVariant::save_namespace},
                {"selector_group", &ModVariant::selector_group},
                {"source_rom", &ModVariant::source_rom},
                {"patch", &ModVariant::patch}};
            if (key == "selector_order") return mods_parse_int(value, v.selector_order);
            if (key == "selector_wram") {
                std::string text;
                if (!content(text) ||
                    !mods_parse_wram_selector(text, v.selector_wram_address, v.selector_wram_value))
                    return false;
                // Set only after both numbers have parsed. The flag is needed because 0 is itself
                // an accepted address and an accepted value.
                v.selector_wram_set = 1;
                return true;
            }
            if (key == "boot_pokes") {
                std::string text;
                return content(text) && mods_parse_boot_pokes(text, v.boot_pokes);
            }
            if (key == "boot_entry") {
                uint32_t entry;
                // The limit is the largest 24-bit number. The value may be quoted or bare, as
                // mods_parse_u32 takes both.
                if (!mods_parse_u32(value, entry) || entry > 0xFFFFFF) return false;
                v.boot_entry = entry;
                return true;
            }
            const auto it = fields.find(key);
            return it != fields.end() && str(v.*(it->second));
        }
        case Section::Patch: {
            ModPatch& p = m.patches.back();
            if (key == "feature") return str(p.feature);
            if (key == "id") return str(p.id);
            if (key == "file") return str(p.file);
            if (key == "target_sha256") return str(p.target_sha256);
            return false;
        }
        }
        return false;
    }

    bool line(const std::string& raw, size_t number) {
        // The comment is cut first, so "[[feature]] # note" still ends in ]] when the header test
        // looks at it. The trim also removes the carriage return of a CRLF file.
        const std::string text = mods_trim(mods_strip_comment(raw));
        if (text.empty()) return true;
        // The length test keeps the two bracket pairs from overlapping: [[] has three characters
        // and is no header. [[]] is one with an empty name, which the header method refuses.
        if (text.size() >= 4 && text.compare(0, 2, "[[") == 0 &&
            text.compare(text.size() - 2, 2, "]]") == 0)
            return header(mods_trim(text.substr(2, text.size() - 4)));
        // Only the first = separates key and value, so a quoted value such as "0x10=1" keeps its
        // own.
        const size_t eq = text.find('=');
        if (eq == std::string::npos) return fail("invalid manifest line " + std::to_string(number));
        const std::string key = mods_trim(text.substr(0, eq));
        if (!assign(key, mods_trim(text.substr(eq + 1))))
            return fail("invalid or unsupported manifest field '" + key + "' on line " +
                        std::to_string(number));
        return true;
    }

    bool validate();
};

// True if an element before index satisfies same. Given the position of the current record it
// finds an earlier duplicate; given the size of the list it searches all of it.
template <typename T, typename Pred>
bool any_before(const std::vector<T>& list, size_t index, Pred same) {
    for (size_t i = 0; i < index; ++i)
        if (same(list[i])) return true;
    return false;
}

// Checks what a single line cannot show: required fields, unique ids and references between
// records. It also completes the manifest, filling empty display texts, file patterns and save
// namespaces, so it must run before the manifest is used.
bool Parser::validate() {
    auto has_feature = [&](const std::string& id) {
        for (const ModFeature& f : m.features)
            if (f.id == id) return true;
        return false;
    };
    if (m.format_version != 1 || !mods_valid_id(m.id) || m.version.empty() || m.name.empty() ||
        m.targets.empty() || m.features.empty())
        return fail("manifest is missing required package fields");
    for (const ModTarget& t : m.targets)
        if (t.game_id.empty() || !mods_valid_sha256(t.rom_sha256))
            return fail("manifest has an invalid target");
    for (size_t i = 0; i < m.features.size(); ++i) {
        const ModFeature& f = m.features[i];
        if (!mods_valid_id(f.id) || f.name.empty() ||
            any_before(m.features, i, [&](const ModFeature& o) { return o.id == f.id; }))
            return fail("manifest has an invalid or duplicate feature");
    }
    for (size_t i = 0; i < m.options.size(); ++i) {
        const ModOption& o = m.options[i];
        // An option id has to be unique only within its feature, so two features may each have an
        // option called speed. Resources and patches follow the same rule.
        const bool duplicate = any_before(m.options, i, [&](const ModOption& p) {
            return p.feature == o.feature && p.id == o.id;
        });
        if (!has_feature(o.feature) || !mods_valid_id(o.id) || o.label.empty() || duplicate)
            return fail("manifest has an invalid option");
        std::string message;
        // Compares the default with the finished option, so a choice default must be the value of
        // one of its choices and an integer default must fit min, max and step.
        if (!mods_check_option_value(o, o.default_value, &message))
            return fail(message.empty() ? "manifest has an invalid option" : message);
        if (o.type == MOD_OPTION_CHOICE) {
            // One choice without a value or a label spoils the whole option, since valid never
            // returns to true.
            bool valid = !o.choices.empty();
            for (const ModChoice& c : o.choices) valid = valid && !c.value.empty() && !c.label.empty();
            if (!valid) return fail("choice option has no valid choices");
        }
    }
    for (size_t i = 0; i < m.resources.size(); ++i) {
        ModResource& r = m.resources[i];
        if ((!r.shared_key.empty() && !mods_valid_id(r.shared_key)) ||
            (!r.normalized_sha256.empty() && !mods_valid_sha256(r.normalized_sha256)))
            return fail("manifest has an invalid shared resource key or sha256");
        const bool duplicate = any_before(m.resources, i, [&](const ModResource& p) {
            return p.feature == r.feature && p.id == r.id;
        });
        if (!has_feature(r.feature) || !mods_valid_id(r.id) || r.label.empty() || duplicate)
            return fail("manifest has an invalid resource");
        // The hashes are optional, but one that is given must have its full length: 40 lowercase
        // hex digits for SHA-1 and 64 for SHA-256.
        if (!r.normalized_sha1.empty() && !is_hex_lower(r.normalized_sha1, 40))
            return fail("manifest has an invalid resource sha1");
        if (!r.sha256.empty() && !mods_valid_sha256(r.sha256))
            return fail("manifest has an invalid resource sha256");
        // The special defaults must come before the general ones, which fill only what is still
        // empty. In the other order an n64 resource would end up with the pattern *.
        if (r.format == "n64") {
            if (r.file_patterns.empty()) r.file_patterns = "*.z64,*.v64,*.n64";
            if (r.file_description.empty()) r.file_description = "Nintendo 64 ROM";
        }
        // A directory or folder resource keeps its pattern and file description as the manifest
        // gave them, empty or not.
        if (r.format != "directory" && r.format != "folder") {
            if (r.file_patterns.empty()) r.file_patterns = "*";
            if (r.file_description.empty()) r.file_description = "Owner resource";
        }
    }
    for (size_t i = 0; i < m.patches.size(); ++i) {
        const ModPatch& p = m.patches[i];
        // The file must be a relative path that does not climb, so patches/a.ips passes while a
        // leading slash, a colon or a .. is refused. The .. is looked for in the whole text, so a
        // name like a..b.ips fails too.
        const bool bad_file = p.file.empty() || p.file.find("..") != std::string::npos ||
                              p.file[0] == '/' || p.file[0] == '\\' ||
                              p.file.find(':') != std::string::npos;
        const bool duplicate = any_before(m.patches, i, [&](const ModPatch& q) {
            return q.feature == p.feature && q.id == p.id;
        });
        if (bad_file || !has_feature(p.feature) || !mods_valid_id(p.id) || duplicate)
            return fail("manifest has an invalid patch");
        if (!p.target_sha256.empty() && !mods_valid_sha256(p.target_sha256))
            return fail("manifest has an invalid patch target_sha256");
    }
    for (size_t i = 0; i < m.variants.size(); ++i) {
        ModVariant& v = m.variants[i];
        // Variant ids are unique across the whole package, not just within a feature, so the
        // feature is left out of the comparison.
        if (!has_feature(v.feature) || !mods_valid_id(v.id) || v.module.empty() ||
            any_before(m.variants, i, [&](const ModVariant& o) { return o.id == v.id; }))
            return fail("manifest has an invalid or duplicate variant");
        if (v.display_name.empty()) v.display_name = v.id;
        if (v.save_namespace.empty()) v.save_namespace = v.id;
        // It is not enough that the resource exists: it must belong to the same feature as the
        // variant. The patch test below works the same way.
        if (!v.source_rom.empty() &&
            !any_before(m.resources, m.resources.size(), [&](const ModResource& r) {
                return r.feature == v.feature && r.id == v.source_rom;
            }))
            return fail("variant '" + v.id +
                        "' names a source_rom that is not an external_rom of its feature");
        if (!v.patch.empty() && !any_before(m.patches, m.patches.size(), [&](const ModPatch& p) {
                return p.feature == v.feature && p.id == v.patch;
            }))
            return fail("variant '" + v.id + "' names a patch that is not declared by its feature");
    }
    // This is only a notice, printed once all checks have passed; the manifest is accepted all the
    // same.
    if (!m.patches.empty())
        std::fprintf(stderr,
                     "korvath: package '%s': [[patch]] patched-ROM recompilation is deprecated; "
                     "reimplement ROM-hack behavior as stock-ROM mods. Legacy manifest accepted "
                     "for compatibility.\n",
                     m.id.c_str());
    return true;
}

} // namespace

// Cuts the line at the first # that stands outside double quotes. The state starts afresh with
// each call, so a quoted string cannot run on over several lines.
std::string mods_strip_comment(const std::string& line) {
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // Steps over the escaped character, so in "a\"#b" the inner quote does not end the string
        // and the # stays text.
        if (quoted && c == '\\') {
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == '#' && !quoted) {
            return line.substr(0, i);
        }
    }
    return line;
}

std::string mods_trim(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && is_space(text[begin])) ++begin;
    while (end > begin && is_space(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// These rules also keep an id from leading out of its folder: slashes, backslashes and colons
// cannot occur, and the test for a dot at either end excludes both . and .. as ids.
bool mods_valid_id(const std::string& text) {
    if (text.empty() || text.size() > 96 || text.front() == '.' || text.back() == '.') return false;
    for (char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_'))
            return false;
    return true;
}

bool mods_valid_sha256(const std::string& text) { return is_hex_lower(text, 64); }

// Decodes into a local and moves it to out at the end, so a bad escape leaves the old value alone.
// Escapes other than the five below fail the whole string.
bool mods_parse_string(const std::string& raw, std::string& out) {
    const std::string value = mods_trim(raw);
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return false;
    std::string decoded;
    // The index of the closing quote, where the loop stops; for "ab" it is 3, so positions 1 and 2
    // are read.
    const size_t last = value.size() - 1;
    for (size_t i = 1; i < last; ++i) {
        const char c = value[i];
        if (c != '\\') {
            decoded += c;
            continue;
        }
        // In "a\" the backslash claims the last quote, which leaves the string without an end.
        if (i + 1 >= last) return false; // a backslash right before the closing quote
        switch (value[++i]) {
        case '"': decoded += '"'; break;
        case '\\': decoded += '\\'; break;
        case 'n': decoded += '\n'; break;
        case 'r': decoded += '\r'; break;
        case 't': decoded += '\t'; break;
        default: return false;
        }
    }
    out = std::move(decoded);
    return true;
}

bool mods_assign_string_value(const std::string& value, std::string& field) {
    return mods_parse_string(value, field);
}

// Only the two bare lowercase words count; a quoted "true" is a string and fails.
bool mods_parse_bool(const std::string& raw, uint8_t& out) {
    const std::string value = mods_trim(raw);
    if (value == "true") return out = 1, true;
    if (value == "false") return out = 0, true;
    return false;
}

bool mods_parse_int(const std::string& raw, int64_t& out) {
    const std::string value = mods_trim(raw);
    if (value.empty()) return false;
    size_t i = (value[0] == '+' || value[0] == '-') ? 1 : 0;
    if (i == value.size()) return false;
    // The digits are checked by hand because strtoll stops quietly at the first character it
    // cannot use and would read 5x as 5.
    for (size_t j = i; j < value.size(); ++j)
        if (value[j] < '0' || value[j] > '9') return false;
    // strtoll sets errno on overflow but does not clear it on success, so a leftover ERANGE would
    // make a good number fail.
    errno = 0;
    char* end = nullptr;
    const long long n = std::strtoll(value.c_str(), &end, 10);
    if (errno == ERANGE || *end) return false;
    out = n;
    return true;
}

bool mods_parse_u32(const std::string& raw, uint32_t& out) {
    std::string value = mods_trim(raw), inner;
    // Quotes are optional: "0x10" and 0x10 both give 16. If the value is no quoted string, it
    // stays as it was.
    if (mods_parse_string(value, inner)) value = mods_trim(inner);
    if (value.empty()) return false;
    int base = 10;
    size_t start = 0;
    if (value.size() > 1 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X')) {
        base = 16;
        start = 2;
    } else if (value[0] == '0') {
        // A leading zero means octal, as in C: 010 gives 8, and 08 fails the digit test below. A
        // lone 0 takes this way too and gives 0.
        base = 8;
    }
    // Refuses a bare 0x, which has no digits after its prefix.
    if (start == value.size()) return false;
    uint64_t n = 0;
    for (size_t i = start; i < value.size(); ++i) {
        const char c = value[i];
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return false;
        if (digit >= base) return false;
        n = n * uint64_t(base) + uint64_t(digit);
        // Tested after each digit, not once at the end: n is then at most 0xFFFFFFFF before a
        // step, so n * 16 + 15 fits in 64 bits and a long run of digits cannot wrap round to a
        // small number.
        if (n > 0xFFFFFFFFull) return false;
    }
    out = uint32_t(n);
    return true;
}

// Each item needs exactly one slash with text on both sides: base/fx passes, while base, /fx and
// a/b/c fail. An empty item fails as well, so neither an empty list nor a trailing comma is
// accepted.
bool mods_parse_requires(const std::string& content, std::vector<std::string>& out) {
    std::vector<std::string> refs;
    for (const std::string& part : split(content, ',')) {
        const std::string item = trim_blanks(part);
        const size_t slash = item.find('/');
        if (item.empty() || slash == std::string::npos || slash == 0 || slash + 1 == item.size() ||
            item.find('/', slash + 1) != std::string::npos)
            return false;
        refs.push_back(item);
    }
    out = std::move(refs);
    return true;
}

bool mods_parse_boot_pokes(const std::string& content, std::vector<BootPoke>& out) {
    std::vector<BootPoke> pokes;
    for (const std::string& part : split(content, ',')) {
        const std::string item = trim_blanks(part);
        // Unlike in mods_parse_requires, empty items are skipped, so a trailing comma does no harm
        // and an empty text gives an empty list.
        if (item.empty()) continue;
        uint32_t address, value;
        // The count is tested before the push, so eight pokes fit and a ninth fails the whole
        // list. An address has at most 24 bits and a value must fit in a byte, which makes the
        // cast below lossless.
        if (!parse_pair(item, address, value) || address > 0xFFFFFF || value > 0xFF ||
            pokes.size() == 8)
            return false;
        pokes.push_back({address, uint8_t(value)});
    }
    out = std::move(pokes);
    return true;
}

bool mods_parse_wram_selector(const std::string& content, uint32_t& address, uint8_t& value) {
    uint32_t a, v;
    // The range covers 128 KiB, so 0x1FFFF is the last address accepted and a full address such as
    // 0x7E0000 is refused.
    if (!parse_pair(content, a, v) || a >= 0x20000 || v > 0xFF) return false;
    address = a;
    value = uint8_t(v);
    return true;
}

bool mods_check_option_value(const ModOption& option, const std::string& value,
                             std::string* error) {
    // Holds the second half of the message, which follows the option's label, hence the leading
    // space in each text. Null means that the value is acceptable.
    const char* problem = nullptr;
    switch (option.type) {
    case MOD_OPTION_BOOLEAN:
        if (value != "true" && value != "false") problem = " must be true or false";
        break;
    case MOD_OPTION_CHOICE: {
        bool known = false;
        for (const ModChoice& c : option.choices) known = known || c.value == value;
        if (!known) problem = " has an unknown choice";
        break;
    }
    case MOD_OPTION_INTEGER: {
        // Valid numbers start at min and rise by step: with min 1, max 20 and step 5, 11 passes
        // because 10 % 5 is 0, and 12 fails. The order of the tests matters: n is read only after
        // it has parsed, and step > 0 keeps the modulo from dividing by zero.
        int64_t n;
        // The difference is taken unsigned so that extreme bounds cannot overflow.
        const bool in_range = mods_parse_int(value, n) && option.min <= n && n <= option.max &&
                              option.step > 0 &&
                              (uint64_t(n) - uint64_t(option.min)) % uint64_t(option.step) == 0;
        if (!in_range) problem = " is outside its allowed range";
        break;
    }
    }
    if (!problem) return true;
    if (error) *error = option.label + problem;
    return false;
}

std::filesystem::path mods_long_path(const std::filesystem::path& path) {
    // An empty path comes back unchanged. For others, the .. parts are folded in the text of the
    // path alone, without asking the file system about symbolic links.
    if (path.empty()) return path;
    return std::filesystem::absolute(path).lexically_normal();
}

bool mods_parse_manifest_text(const char* text, size_t size, ModManifest& manifest,
                              std::string* error) {
    Parser parser(manifest, error);
    size_t number = 0, start = 0;
    while (start < size) {
        // The search is bounded by the bytes left, so the text needs no closing NUL.
        const char* feed = static_cast<const char*>(std::memchr(text + start, '\n', size - start));
        const size_t end = feed ? size_t(feed - text) : size;
        ++number;
        const std::string raw(text + start, end - start);
        if (!parser.line(raw, number)) return false;
        // Steps past the newline. With "a\nb", size 3, the first line ends at 1 and the next
        // starts at 2; that one has no newline, ends at 3, and start becomes 4, which ends the
        // loop.
        start = end + 1;
    }
    // No header follows the last section, so a plugin standing there is settled here, before
    // validate looks at the features.
    return parser.check_plugin() && parser.validate();
}

// If the file cannot be opened, out keeps its old content; after a read error it holds the part
// read so far. The result must be checked before out is used.
ModsRead mods_read_text(const std::filesystem::path& path, std::string& out) {
    std::FILE* f = std::fopen(mods_long_path(path).c_str(), "rb");
    if (!f) return MODS_READ_CANNOT_OPEN;
    out.clear();
    char buffer[16384];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    // fread returns 0 at the end of the file and on an error alike. Only ferror tells them apart,
    // and it must be asked before the file is closed.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    return failed ? MODS_READ_FAILED : MODS_READ_OK;
}

bool mods_parse_manifest(const std::filesystem::path& path, ModManifest& manifest,
                         std::string* error) {
    std::string bytes;
    switch (mods_read_text(path, bytes)) {
    case MODS_READ_OK: return mods_parse_manifest_text(bytes.data(), bytes.size(), manifest, error);
    case MODS_READ_CANNOT_OPEN:
        if (error) *error = "cannot open manifest: " + path.string();
        return false;
    case MODS_READ_FAILED:
        // A shorter text must never be validated as if it were the whole file.
        if (error) *error = "cannot read manifest: " + path.string();
        return false;
    }
    return false;
}
