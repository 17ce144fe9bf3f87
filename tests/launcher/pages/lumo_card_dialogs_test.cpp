/*
 * Checks the card file dialog from two sides. The first tests call lumo_native_dialog_run with a
 * fake dialog function that records the request in g_seen and answers from g_choose and g_code.
 * The later ones post requests with a completion callback and let CardFixture answer them, which
 * covers polling, errors in the status and the platform dialog. One request can be pending at a
 * time, and its completion runs when it is polled. The fake's globals carry over between tests, so
 * a test sets the answers it relies on before running.
 */
#include "launcher/pages/lumo_card_dialogs.h"

#include "tests/launcher/pages/card_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace {
// What the injected dialog saw, and what it answers.
struct Seen {
    std::string file, folder, title, extension, first_filter, first_patterns;
    uint32_t flags = 0, size = 0, capacity = 0;
    int filters = 0;
};
Seen g_seen;
// An empty choice makes the fake dialog report that nothing was chosen. g_code then tells a plain
// cancel, 0, from a failure.
std::string g_choose;
uint32_t g_code = 0;

int fake_dialog(LumoCardDialogRecord* r) {
    g_seen = Seen{};
    // The name is measured within the buffer's capacity, so a missing terminator could not make
    // the read run past its end.
    g_seen.file.assign(r->file, strnlen(r->file, r->file_capacity));
    g_seen.folder = r->initial_folder ? r->initial_folder : "(none)";
    g_seen.title = r->title;
    g_seen.extension = r->default_extension;
    g_seen.first_filter = r->filters[0].label;
    g_seen.first_patterns = r->filters[0].patterns;
    while (r->filters[g_seen.filters].label) ++g_seen.filters;
    g_seen.flags = r->flags;
    g_seen.size = r->size;
    g_seen.capacity = r->file_capacity;
    if (g_choose.empty()) return 0;
    // The terminator is copied too, hence the + 1. There is no capacity check, so g_choose has to
    // stay shorter than the record's buffer.
    std::memcpy(r->file, g_choose.c_str(), g_choose.size() + 1);
    return 1;
}
uint32_t fake_error() { return g_code; }

// Runs the request directly with the two fakes; it is never posted, so these tests leave the
// pending state alone.
LumoCardDialogResult run(int32_t mode, const std::filesystem::path& start) {
    LumoCardDialogRequest request;
    request.pending = true;
    request.mode = mode;
    request.start = start;
    return lumo_native_dialog_run(request, fake_dialog, fake_error);
}
} // namespace

TEST(CardDialogs, ModesGiveTheirTitleFilterExtensionAndOptions) {
    struct Case {
        int32_t mode;
        const char* title;
        const char* filter;
        const char* patterns;
        const char* extension;
        uint32_t flags;
    };
    // Save As and Export share one set of flags, Open and Import the other. The unknown mode 7
    // falls back to everything that Open uses.
    const Case cases[] = {
        {kLumoCardDialogOpen, "Open Card", "PS1 memory cards", "*.mcd;*.mcr;*.mc;*.srm", "mcd", 0x81808},
        {kLumoCardDialogSaveAs, "Save Card As", "PS1 memory cards", "*.mcd;*.mcr;*.mc;*.srm", "mcd", 0x8080A},
        {kLumoCardDialogExport, "Export PS1 save", "PS1 single saves", "*.mcs", "mcs", 0x8080A},
        {kLumoCardDialogImport, "Import PS1 save", "PS1 single saves", "*.mcs", "mcs", 0x81808},
        {7, "Open Card", "PS1 memory cards", "*.mcd;*.mcr;*.mc;*.srm", "mcd", 0x81808},
    };
    g_choose = "/cards/chosen.mcd";
    for (const Case& c : cases) {
        const LumoCardDialogResult result = run(c.mode, {});
        EXPECT_EQ(result.path, "/cards/chosen.mcd");
        EXPECT_TRUE(result.error.empty());
        EXPECT_EQ(g_seen.title, c.title) << c.mode;
        EXPECT_EQ(g_seen.first_filter, c.filter) << c.mode;
        EXPECT_EQ(g_seen.first_patterns, c.patterns) << c.mode;
        EXPECT_EQ(g_seen.filters, 2) << c.mode;
        EXPECT_EQ(g_seen.extension, c.extension) << c.mode;
        EXPECT_EQ(g_seen.flags, c.flags) << c.mode;
        EXPECT_EQ(g_seen.size, 152u);
        EXPECT_EQ(g_seen.capacity, 32768u);
        EXPECT_EQ(g_seen.folder, "(none)");
    }
}

TEST(CardDialogs, StartPathSetsFolderAndName) {
    TempDir temp;
    const std::filesystem::path dir = temp.path();
    g_choose = "";
    g_code = 0;
    // An existing folder becomes the starting folder and leaves the name empty. A path that is not
    // a folder, as in the next step, gives its parent as the folder and is itself offered in full
    // as the name.
    run(kLumoCardDialogOpen, dir);
    EXPECT_EQ(g_seen.folder, dir.string());
    EXPECT_EQ(g_seen.file, "");

    run(kLumoCardDialogOpen, dir / "absent.mcd");
    EXPECT_EQ(g_seen.folder, dir.string());
    EXPECT_EQ(g_seen.file, (dir / "absent.mcd").string());

    // The buffer of 32768 characters includes the terminator, so 32767 is the longest name that
    // fits. Dropping one letter for the leading slash keeps the totals at 32767 and 32768. The
    // longer path is left out whole instead of being cut, while its folder is still used.
    const std::string longest(32767, 'a'), too_long(32768, 'a');
    run(kLumoCardDialogOpen, "/" + longest.substr(1));
    EXPECT_EQ(g_seen.file.size(), 32767u);
    run(kLumoCardDialogOpen, "/" + too_long.substr(1));
    EXPECT_EQ(g_seen.file, "");
    EXPECT_EQ(g_seen.folder, "/");
}

TEST(CardDialogs, CancelAndFailureChooseNothing) {
    g_choose = "";
    g_code = 0;
    LumoCardDialogResult result = run(kLumoCardDialogSaveAs, "/cards/one.mcd");
    EXPECT_TRUE(result.path.empty());
    EXPECT_TRUE(result.error.empty());
    // The dialog again returns nothing, but a non-zero code turns the same outcome from a silent
    // cancel into an error text.
    g_code = 12;
    result = run(kLumoCardDialogSaveAs, "/cards/one.mcd");
    EXPECT_TRUE(result.path.empty());
    EXPECT_EQ(result.error, "The Windows file dialog failed (code 12). No card was changed.");
    // Put back to 0 because the code is shared with the other tests.
    g_code = 0;
}

TEST(CardDialogs, PollRunsOneRequestAndReportsIntoTheStatus) {
    CardFixture f;
    std::vector<std::string> chosen;
    ASSERT_TRUE(lumo_native_dialog_request(kLumoCardDialogOpen, {}, [&](const auto& path) {
        chosen.push_back(path.string());
    }));
    // The first request is still pending, so this one is refused and its completion is dropped.
    EXPECT_FALSE(lumo_native_dialog_request(kLumoCardDialogImport, {}, [](const auto&) {}));
    f.answer("/cards/a.mcd");
    EXPECT_EQ(chosen, (std::vector<std::string>{"/cards/a.mcd"}));
    EXPECT_EQ(f.titles(), (std::vector<std::string>{"Open Card"})); // the refused one never ran

    // A cancel calls nothing and the next request can be posted at once.
    ASSERT_TRUE(lumo_native_dialog_request(kLumoCardDialogOpen, {}, [&](const auto&) { chosen.push_back("x"); }));
    f.answer("");
    EXPECT_EQ(chosen.size(), 1u);
    EXPECT_TRUE(f.manager().status.empty());

    // A completion may post the next request; one that fails leaves its message.
    ASSERT_TRUE(lumo_native_dialog_request(kLumoCardDialogOpen, {}, [&](const auto&) {
        // Posting from inside a completion works only if the running request has already stopped
        // counting as pending.
        EXPECT_TRUE(lumo_native_dialog_request(kLumoCardDialogOpen, {}, [](const auto&) {
            throw std::runtime_error("card refused");
        }));
    }));
    f.answer("/cards/b.mcd");
    EXPECT_TRUE(lumo_native_dialog_pending());
    f.answer("/cards/c.mcd");
    // The exception thrown by the completion ends up as the status text and does not leave the
    // poll.
    EXPECT_EQ(f.manager().status, "card refused");
    lumo_native_dialog_poll(); // nothing pending: nothing runs
    // Four dialogs ran: the first choice, the cancel, and the two for b and c. The refused request
    // and the empty poll added none.
    EXPECT_EQ(f.titles().size(), 4u);
}

TEST(CardDialogs, PlatformSaveDialogAddsTheExtensionAndAsksBeforeReplacing) {
    TempDir temp;
    const std::filesystem::path dir = temp.path();
    CardFixture f;
    f.open();
    std::vector<std::string> chosen;
    const auto keep = [&](const std::filesystem::path& path) { chosen.push_back(path.string()); };
    struct Case {
        int32_t mode;
        std::string answer, expected;
    };
    // An extension is added when saving to a name that has none, chosen by the mode: "new" becomes
    // "new.mcd" and "save" becomes "save.mcs". An extension already typed, such as ".bin", is
    // kept.
    const Case cases[] = {
        {kLumoCardDialogSaveAs, (dir / "new").string(), (dir / "new.mcd").string()},
        {kLumoCardDialogExport, (dir / "save").string(), (dir / "save.mcs").string()},
        {kLumoCardDialogExport, (dir / "save.bin").string(), (dir / "save.bin").string()},
        {kLumoCardDialogImport, (dir / "plain").string(), (dir / "plain").string()}, // open: as chosen
    };
    for (const Case& c : cases) {
        chosen.clear();
        ASSERT_TRUE(lumo_native_dialog_request(c.mode, dir, keep));
        f.answer(c.answer);
        EXPECT_EQ(chosen, (std::vector<std::string>{c.expected})) << c.answer;
    }

    // The name with its new extension exists: "No" chooses nothing.
    { std::FILE* file = std::fopen((dir / "old.mcd").c_str(), "wb"); ASSERT_TRUE(file); std::fclose(file); }
    chosen.clear();
    // Stands for answering "No" to the replace question. The typed name "old" does not exist, so
    // the question arises only when the check is made on "old.mcd".
    f.replace() = false;
    ASSERT_TRUE(lumo_native_dialog_request(kLumoCardDialogSaveAs, dir, keep));
    f.answer((dir / "old").string());
    EXPECT_TRUE(chosen.empty());
    f.replace() = true;
    ASSERT_TRUE(lumo_native_dialog_request(kLumoCardDialogSaveAs, dir, keep));
    f.answer((dir / "old").string());
    EXPECT_EQ(chosen, (std::vector<std::string>{(dir / "old.mcd").string()}));
}

TEST(CardDialogs, PlatformDialogThatCannotRunSaysSo) {
    CardFixture f;
    // Static, so that the table outlives this test body; the installation takes its address.
    static const PlatformDialogs broken = {
        nullptr, nullptr, nullptr,
        [](const FileDialogRequest*, std::string*) { return kDialogFailed; }, [] { return true; }};
    platform_dialogs_install(&broken);
    bool called = false;
    ASSERT_TRUE(lumo_native_dialog_request(kLumoCardDialogOpen, {}, [&](const auto&) { called = true; }));
    // Polled directly, since the broken dialog needs no prepared answer.
    lumo_native_dialog_poll();
    EXPECT_FALSE(called);
    EXPECT_EQ(f.manager().status, "The Windows file dialog failed (code 65535). No card was changed.");
}
