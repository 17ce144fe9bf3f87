/*
 * Feeds short manifest texts to the parser and pins down what it accepts, the values it stores and
 * the exact error text it gives. The parsing tests start from a twelve-line valid manifest, change
 * or extend it, join it into one text and pass it to parse, which returns the verdict, the error
 * and the filled manifest together. The large table depends on fixed line numbers, so the base
 * text, the section snippets and the expected messages must change together. The last tests go
 * through real files in a scratch folder and call the id, comment, trimming and path helpers
 * directly.
 */
#include "mods/manifest.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Lower case matters: the table swaps in 64 capital A's of the same length and expects the target
// to be rejected.
const std::string kSha(64, 'a');

// Lines 1-12; the table below edits them by line number.
std::vector<std::string> minimal_lines() {
    // The text ends inside the [[feature]] section, so a key appended without a header belongs to
    // feature "main". The blank fifth line still belongs to the top-level part, which is why rows
    // insert package keys there.
    return {"format_version = 1",
            "id = \"demo.pack\"",
            "version = \"1.0.0\"",
            "name = \"Demo\"",
            "",
            "[[target]]",
            "game_id = \"glimmerfen\"",
            "rom_sha256 = \"" + kSha + "\"",
            "",
            "[[feature]]",
            "id = \"main\"",
            "name = \"Main\""};
}

std::string join(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return text;
}

struct Parsed {
    bool ok;
    std::string error;
    ModManifest manifest;
};

// A fresh ModManifest goes into each call, so nothing a former text set can leak into the next
// check.
Parsed parse(const std::string& text) {
    Parsed p;
    p.ok = mods_parse_manifest_text(text.data(), text.size(), p.manifest, &p.error);
    return p;
}

// A feature "extra" with options, resources, variants and patches the rows lean on.
const std::string kExtra = "[[feature]]\nid = \"extra\"\nname = \"Extra\"\n";

// Checks defaults in two passes: first package and feature fields with nothing optional given,
// then one option, resource and variant that carry little more than their identifying keys.
TEST(ModManifest, MinimalManifestTakesTheDefaults) {
    const Parsed p = parse(join(minimal_lines()));
    ASSERT_TRUE(p.ok) << p.error;
    const ModManifest& m = p.manifest;
    EXPECT_EQ(m.format_version, 1);
    EXPECT_EQ(m.engine_owned, 0);
    EXPECT_EQ(m.id, "demo.pack");
    EXPECT_EQ(m.version, "1.0.0");
    // ASSERT rather than EXPECT, since the next line indexes the vector and must not run when it
    // is empty.
    ASSERT_EQ(m.targets.size(), 1u);
    EXPECT_EQ(m.targets[0].rom_sha256, kSha);
    ASSERT_EQ(m.features.size(), 1u);
    EXPECT_EQ(m.features[0].group, "General");
    EXPECT_EQ(m.features[0].default_enabled, 0);
    EXPECT_TRUE(m.features[0].plugins.empty());
    // Parsing from memory involves no path, so the folder stays empty.
    EXPECT_TRUE(m.folder.empty());

    const Parsed o = parse(join(minimal_lines()) +
                           "[[option]]\nfeature = \"main\"\nid = \"o\"\nlabel = \"O\"\n"
                           "[[resource]]\nfeature = \"main\"\nid = \"r\"\nlabel = \"R\"\n"
                           "[[variant]]\nfeature = \"main\"\nid = \"v\"\nmodule = \"m\"\n");
    ASSERT_TRUE(o.ok) << o.error;
    const ModOption& opt = o.manifest.options[0];
    EXPECT_EQ(opt.type, MOD_OPTION_BOOLEAN);
    EXPECT_EQ(opt.default_value, "false");
    // Unlike a feature, whose group falls back to "General", an option without a group keeps an
    // empty one.
    EXPECT_EQ(opt.group, "");
    EXPECT_EQ(opt.min, 0);
    EXPECT_EQ(opt.max, 1);
    // A boolean option still has a numeric range: 0 to 1 in steps of 1.
    EXPECT_EQ(opt.step, 1);
    const ModResource& res = o.manifest.resources[0];
    EXPECT_EQ(res.required, 1);
    EXPECT_EQ(res.size, 0u);
    // A resource with no format accepts any file name and has a generic description; the n64 and
    // folder formats replace both, as a later test shows.
    EXPECT_EQ(res.file_patterns, "*");
    EXPECT_EQ(res.file_description, "Owner resource");
    const ModVariant& var = o.manifest.variants[0];
    // Both the shown name and the save namespace fall back to the variant's id, so renaming the id
    // of a variant without these keys also changes its save namespace.
    EXPECT_EQ(var.display_name, "v");
    EXPECT_EQ(var.save_namespace, "v");
    EXPECT_EQ(var.boot_entry, 0u);
    EXPECT_EQ(var.selector_wram_set, 0);
}

struct Mutation {
    // Appears only in failure output, to tell which row broke.
    const char* what;
    int line;            // 1-based line replaced; 0 appends, negative inserts before -line
    std::string text;    // replacement, appended or inserted text (may hold several lines)
    std::string message; // empty: accepted
};

// Applies one row to a new copy of the minimal lines, so rows never build on each other and their
// order in the table does not matter.
std::string mutate(const Mutation& m) {
    std::vector<std::string> lines = minimal_lines();
    if (m.line > 0) lines[size_t(m.line - 1)] = m.text;
    else if (m.line < 0) lines.insert(lines.begin() + (-m.line - 1), m.text);
    else lines.push_back(m.text);
    return join(lines);
}

// Builds the parser's field message for the 1-based line where the key stands in the mutated text,
// not in the minimal one.
std::string field(const char* key, int line) {
    return std::string("invalid or unsupported manifest field '") + key + "' on line " +
           std::to_string(line);
}

TEST(ModManifest, OneLineMutationsGiveTheirExactMessage) {
    const std::string opt = "[[option]]\nfeature = \"main\"\nid = \"o\"\nlabel = \"Speed\"\n";
    const std::string res = "[[resource]]\nfeature = \"main\"\nid = \"r\"\nlabel = \"R\"\n";
    const std::string var = "[[variant]]\nfeature = \"main\"\nid = \"v\"\nmodule = \"m\"\n";
    // Many rows sit on a boundary: 0x1FFFF is accepted for selector_wram and 0x20000 is not, a
    // poke value of 256 is one past a byte, and nine pokes are too many. With max 9 and step 2,
    // default 4 is accepted and 3 is refused. The numbers in the validation names give the order
    // of the checks; "1 before 2" and "2 before 3" plant two errors in one text and expect the
    // earlier step's message. A plugin is checked when its section ends, at the next header or the
    // end of the text, so its feature must already be declared.
    const Mutation rows[] = {
        // Field errors, each with its line.
        {"format_version 2", 1, "format_version = 2", field("format_version", 1)},
        {"format_version quoted", 1, "format_version = \"1\"", field("format_version", 1)},
        {"bare version", 3, "version = 1.0", field("version", 3)},
        {"resolver other word", -5, "resolver = \"x\"", field("resolver", 5)},
        {"resolver declarative", -5, "resolver = \"declarative\"", ""},
        {"unknown top key", -5, "colour = \"red\"", field("colour", 5)},
        {"nine boot pokes", 0, var + "boot_pokes = \"1=1,2=2,3=3,4=4,5=5,6=6,7=7,8=8,9=9\"",
         field("boot_pokes", 17)},
        {"boot poke address", 0, var + "boot_pokes = \"0x1000000=1\"", field("boot_pokes", 17)},
        {"boot poke value", 0, var + "boot_pokes = \"0x10=256\"", field("boot_pokes", 17)},
        {"boot_entry too large", 0, var + "boot_entry = 0x1000000", field("boot_entry", 17)},
        {"boot_entry quoted hex", 0, var + "boot_entry = \"0xFFFFFF\"", ""},
        {"boot_entry octal", 0, var + "boot_entry = 0777", ""},
        {"boot_entry empty", 0, var + "boot_entry = \"\"", field("boot_entry", 17)},
        {"selector_wram 0x20000", 0, var + "selector_wram = \"0x20000=1\"",
         field("selector_wram", 17)},
        {"selector_wram 0x1FFFF", 0, var + "selector_wram = \"0x1FFFF=255\"", ""},
        {"resource size 0", 0, res + "size = 0", field("size", 17)},
        {"option type word", 0, opt + "type = \"slider\"", field("type", 17)},
        {"option default list", 0, opt + "default = [1]", field("default", 17)},
        {"single-quoted string", 4, "name = 'Demo'", field("name", 4)},
        {"bad escape", 4, "name = \"a\\qb\"", field("name", 4)},
        {"backslash before closing quote", 4, "name = \"ab\\\"", field("name", 4)},
        {"requires trailing comma", 0, "requires = \"a/b,\"", field("requires", 13)},
        {"requires two slashes", 0, "requires = \"a/b/c\"", field("requires", 13)},
        {"requires leading slash", 0, "requires = \"/b\"", field("requires", 13)},
        {"requires empty", 0, "requires = \"\"", field("requires", 13)},
        // Lines and sections.
        {"comment and blank lines count", -1, "# note\n\nformat_version = 2",
         field("format_version", 3)},
        {"byte-order mark", 1, "\xEF\xBB\xBF" "format_version = 1",
         field("\xEF\xBB\xBF" "format_version", 1)},
        {"single-bracket table", 0, "[table]", "invalid manifest line 13"},
        {"unsupported section", 0, "[[bogus]]", "unsupported manifest section [[bogus]]"},
        {"choice before option", 0, "[[option.choice]]", "option.choice appears before option"},
        {"plugin names a later feature, next header", -10,
         "[[plugin]]\nfeature = \"main\"\nid = \"p.one\"", "plugin has an invalid feature or id"},
        {"plugin names a later feature, end of file", 0,
         "[[plugin]]\nfeature = \"later\"\nid = \"p.one\"", "plugin has an invalid feature or id"},
        {"plugin with a bad id", 0, "[[plugin]]\nfeature = \"main\"\nid = \"P\"",
         "plugin has an invalid feature or id"},
        {"plugin of a declared feature", 0, "[[plugin]]\nfeature = \"main\"\nid = \"p.one\"", ""},
        // Validation, in step order.
        {"1: no name", 4, "", "manifest is missing required package fields"},
        {"1: bad id", 2, "id = \"Demo\"", "manifest is missing required package fields"},
        {"1 before 2", -5, "name = \"\"\n[[target]]\ngame_id = \"\"",
         "manifest is missing required package fields"},
        {"2: upper-case sha", 8, "rom_sha256 = \"" + std::string(64, 'A') + "\"",
         "manifest has an invalid target"},
        {"2 before 3", 8, "rom_sha256 = \"x\"\n" + kExtra + kExtra,
         "manifest has an invalid target"},
        {"3: duplicate feature", 0, "[[feature]]\nid = \"main\"\nname = \"Again\"",
         "manifest has an invalid or duplicate feature"},
        {"4: option of no feature", 0, "[[option]]\nfeature = \"none\"\nid = \"o\"\nlabel = \"L\"",
         "manifest has an invalid option"},
        {"4: integer without default", 0, opt + "type = \"integer\"\nmax = 9",
         "Speed is outside its allowed range"},
        {"4: integer off its step", 0, opt + "type = \"integer\"\nmax = 9\nstep = 2\ndefault = 3",
         "Speed is outside its allowed range"},
        {"4: integer on its step", 0, opt + "type = \"integer\"\nmax = 9\nstep = 2\ndefault = 4",
         ""},
        {"4: boolean default", 0, opt + "default = \"yes\"", "Speed must be true or false"},
        {"4: bool default stored as text", 0, opt + "default = true", ""},
        {"4: unknown choice", 0,
         opt + "type = \"choice\"\ndefault = \"b\"\n[[option.choice]]\nvalue = \"a\"\nlabel = \"A\"",
         "Speed has an unknown choice"},
        {"4: choice without label", 0,
         opt + "type = \"choice\"\ndefault = \"a\"\n[[option.choice]]\nvalue = \"a\"",
         "choice option has no valid choices"},
        {"5: shared key", 0, res + "shared_key = \"Bad\"",
         "manifest has an invalid shared resource key or sha256"},
        {"5: normalized sha256", 0, res + "normalized_sha256 = \"abc\"",
         "manifest has an invalid shared resource key or sha256"},
        {"5: no label", 0, "[[resource]]\nfeature = \"main\"\nid = \"r\"",
         "manifest has an invalid resource"},
        {"5: sha1", 0, res + "normalized_sha1 = \"" + std::string(39, 'a') + "\"",
         "manifest has an invalid resource sha1"},
        {"5: sha256", 0, res + "sha256 = \"" + std::string(64, 'g') + "\"",
         "manifest has an invalid resource sha256"},
        {"6: patch climbs out", 0,
         "[[patch]]\nfeature = \"main\"\nid = \"p\"\nfile = \"../rom.bps\"",
         "manifest has an invalid patch"},
        {"6: patch absolute", 0, "[[patch]]\nfeature = \"main\"\nid = \"p\"\nfile = \"/rom.bps\"",
         "manifest has an invalid patch"},
        {"6: patch target", 0,
         "[[patch]]\nfeature = \"main\"\nid = \"p\"\nfile = \"a.bps\"\ntarget_sha256 = \"x\"",
         "manifest has an invalid patch target_sha256"},
        {"7: variant id in two features", 0,
         var + kExtra + "[[variant]]\nfeature = \"extra\"\nid = \"v\"\nmodule = \"m\"",
         "manifest has an invalid or duplicate variant"},
        {"7: variant without module", 0, "[[variant]]\nfeature = \"main\"\nid = \"v\"",
         "manifest has an invalid or duplicate variant"},
        {"7: source_rom of another feature", 0,
         kExtra + "[[external_rom]]\nfeature = \"extra\"\nid = \"rom\"\nlabel = \"R\"\n" + var +
             "source_rom = \"rom\"",
         "variant 'v' names a source_rom that is not an external_rom of its feature"},
        {"7: source_rom of its feature", 0, res + var + "source_rom = \"r\"", ""},
        {"7: undeclared patch", 0, var + "patch = \"p\"",
         "variant 'v' names a patch that is not declared by its feature"},
        // The version names one folder under the package folder.
        {"version ../../x", 3, "version = \"../../x\"", field("version", 3)},
        {"version /x", 3, "version = \"/x\"", field("version", 3)},
        {"version a\\b", 3, "version = \"a\\\\b\"", field("version", 3)},
        {"version c:", 3, "version = \"c:\"", field("version", 3)},
        {"version .", 3, "version = \".\"", field("version", 3)},
        {"version ..", 3, "version = \"..\"", field("version", 3)},
        {"version with a tab", 3, "version = \"1\\t0\"", field("version", 3)},
        {"version 2.1-rc.1+b5", 3, "version = \"2.1-rc.1+b5\"", ""},
        {"version v3", 3, "version = \"v3\"", ""},
        {"version ...", 3, "version = \"...\"", ""},
    };
    // Rows use EXPECT, so one broken row does not hide the results of those after it.
    for (const Mutation& row : rows) {
        const Parsed p = parse(mutate(row));
        // An empty message means the row must parse. For such rows the error text is printed on
        // failure but not compared.
        EXPECT_EQ(p.ok, row.message.empty()) << row.what << ": " << p.error;
        if (!row.message.empty()) {
            EXPECT_EQ(p.error, row.message) << row.what;
        }
    }
}

// Puts the accepted but unusual spellings into one text and checks the decoded values, where the
// table above only checks that a text is accepted or refused.
TEST(ModManifest, AcceptedValuesDecodeAsWritten) {
    const Parsed p = parse(
        join(minimal_lines()) +
        "description = \"a # b\\\" c\\\\d\\ne\\tf\\rg\" # trailing comment\n"
        "requires = \" a.b/c ,\td/e \"\n"
        "[[variant]]\nfeature = \"main\"\nid = \"v\"\nmodule = \"m\"\n"
        "boot_pokes = \"0x10=1,, 0x20 = 0x2 ,\"\nboot_entry = \"0xFFFFFF\"\n"
        "selector_wram = \"0x1FFFF=255\"\n"
        "[[resource]]\nfeature = \"main\"\nid = \"n\"\nlabel = \"N\"\nformat = \"n64\"\n"
        "[[resource]]\nfeature = \"main\"\nid = \"f\"\nlabel = \"F\"\nformat = \"folder\"\n"
        "[[feature]]\nid = \"twice\"\nname = \"First\"\nname = \"Second \"inner\" quote\"\n");
    ASSERT_TRUE(p.ok) << p.error;
    const ModFeature& f = p.manifest.features[0];
    // The # inside the quotes is kept, the one after the closing quote starts a comment, and the
    // escapes for quote, backslash, newline, tab and carriage return are each decoded to one
    // character.
    EXPECT_EQ(f.description, "a # b\" c\\d\ne\tf\rg");
    // Spaces and tabs around each reference are trimmed. Empty items are not tolerated here, as
    // the table's trailing comma row shows.
    EXPECT_EQ(f.requires_refs, (std::vector<std::string>{"a.b/c", "d/e"}));
    // A repeated key is no error and the later value wins. Bare quotes inside the value are kept,
    // because the string runs to the last quote of the line.
    EXPECT_EQ(p.manifest.features[1].name, "Second \"inner\" quote");
    const ModVariant& v = p.manifest.variants[0];
    // The value holds four commas but only two pokes: empty items between and after commas are
    // skipped, unlike in requires. Spaces around the equals sign are dropped too, and the number
    // may be hexadecimal.
    ASSERT_EQ(v.boot_pokes.size(), 2u);
    EXPECT_EQ(v.boot_pokes[1].address, 0x20u);
    EXPECT_EQ(v.boot_pokes[1].value, 2);
    // The largest entry accepted; the table refuses 0x1000000, one higher.
    EXPECT_EQ(v.boot_entry, 0xFFFFFFu);
    // The flag tells a given selector from an absent one, which leaves it at 0.
    EXPECT_EQ(v.selector_wram_set, 1);
    EXPECT_EQ(v.selector_wram_address, 0x1FFFFu);
    EXPECT_EQ(v.selector_wram_value, 255);
    EXPECT_EQ(p.manifest.resources[0].file_patterns, "*.z64,*.v64,*.n64");
    EXPECT_EQ(p.manifest.resources[0].file_description, "Nintendo 64 ROM");
    // A folder has no file name to filter, so both the pattern and the description are empty
    // rather than the generic defaults.
    EXPECT_EQ(p.manifest.resources[1].file_patterns, "");
    EXPECT_EQ(p.manifest.resources[1].file_description, "");
}

// The text holds an empty [[plugin]] header directly before the second feature, which must be
// ignored without an error or a stray entry. The last plugin gives its id before its feature, so
// the order of keys within a section must not matter.
TEST(ModManifest, PluginsJoinTheirFeature) {
    const Parsed p = parse(join(minimal_lines()) +
                           "[[plugin]]\nfeature = \"main\"\nid = \"p.one\"\n[[plugin]]\n" + kExtra +
                           "[[plugin]]\nid = \"p.two\"\nfeature = \"extra\"\n");
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.manifest.features[0].plugins, std::vector<std::string>{"p.one"});
    EXPECT_EQ(p.manifest.features[1].plugins, std::vector<std::string>{"p.two"});
}

// Two patches in one package must give a single warning, not one for each patch.
TEST(ModManifest, LegacyPatchWarnsOnceAndIsAccepted) {
    // Capturing has to start before the parse, since the warning is written to stderr while the
    // text is read.
    testing::internal::CaptureStderr();
    const Parsed p = parse(join(minimal_lines()) +
                           "[[patch]]\nfeature = \"main\"\nid = \"a\"\nfile = \"a.bps\"\n"
                           "[[patch]]\nfeature = \"main\"\nid = \"b\"\nfile = \"dir/b.bps\"\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "korvath: package 'demo.pack': [[patch]] patched-ROM recompilation is deprecated; "
              "reimplement ROM-hack behavior as stock-ROM mods. Legacy manifest accepted for "
              "compatibility.\n");
    EXPECT_TRUE(p.ok) << p.error;
}

// Covers the file-based entry point, which adds the path to its own errors for opening and
// reading.
TEST(ModManifest, FileErrorsNameThePath) {
    TempDir dir;
    ModManifest m;
    std::string error;
    EXPECT_FALSE(mods_parse_manifest(dir.file("absent.toml"), m, &error));
    EXPECT_EQ(error, "cannot open manifest: " + dir.file("absent.toml"));
    // A folder opens but every read fails: no shorter text is ever accepted.
    ModManifest n;
    // The same error string is reused, so this also needs the new message to replace the "cannot
    // open" text left by the call before.
    EXPECT_FALSE(mods_parse_manifest(dir.path(), n, &error));
    EXPECT_EQ(error, "cannot read manifest: " + dir.path());

    // Shows that the same folder yields a good parse once a real file is there, so the failures
    // above come from the paths given.
    write_file(dir.file("manifest.toml"), join(minimal_lines()));
    ModManifest ok;
    EXPECT_TRUE(mods_parse_manifest(dir.file("manifest.toml"), ok, &error)) << error;
}

// Calls the small helpers directly, with inputs at the edge of each rule.
TEST(ModManifest, SharedRules) {
    EXPECT_TRUE(mods_valid_id("a"));
    // An id may have up to 96 characters; 97 is refused.
    EXPECT_TRUE(mods_valid_id(std::string(96, 'z')));
    EXPECT_FALSE(mods_valid_id(std::string(97, 'z')));
    EXPECT_TRUE(mods_valid_id("a.b-c_9"));
    // A dot may stand inside an id but not at either end. Capitals, spaces, slashes and bytes
    // outside ASCII are refused, as is the empty id.
    for (const char* bad : {"", ".a", "a.", "A", "a b", "a/b", "\xC3\xA9"})
        EXPECT_FALSE(mods_valid_id(bad)) << bad;
    // The escaped quote does not end the string, so the first # is still text and only the second
    // starts the comment. The space before it stays, so trimming is a separate step.
    EXPECT_EQ(mods_strip_comment("a = \"x\\\"#y\" # z"), "a = \"x\\\"#y\" ");
    EXPECT_EQ(mods_trim(" \t\v\f a b\r\n"), "a b");
    EXPECT_EQ(mods_long_path(""), "");
    // Normalizing works on the text of the path: "c/.." cancels out, and the single dot and the
    // double slash vanish. No such folder has to exist.
    EXPECT_EQ(mods_long_path("/a/./b//c/../d"), "/a/b/d");
    // A relative path is made absolute from the current folder, while an empty one stays empty as
    // checked above.
    EXPECT_EQ(mods_long_path("x/y").string(),
              (std::filesystem::current_path() / "x/y").lexically_normal().string());
}

} // namespace
