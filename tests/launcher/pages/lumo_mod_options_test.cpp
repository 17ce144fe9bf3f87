/*
 * Checks how mod options become text for the provider and text on the screen: integer parsing and
 * snapping, decimal places, binding names, and the widgets that draw and edit a value. The pure
 * helpers run over tables of input and expected output. The widget cases draw into a window named
 * ##host, with a fake provider holding one package and one feature behind them. Results are read
 * from a frame's logged text, from the value buffer the widget edits, or from the calls the fake
 * recorded. The capture case also works on the global g_lumo_option_capture and ends with it
 * unowned.
 */
#include "launcher/pages/lumo_mod_options.h"

#include "launcher/lumo_model.h"
#include "launcher/pages/lumo_capture_filters.h"
#include "support/fake_mod_provider.h"
#include "tests/launcher/pages/page_fixture.h"
#include "tests/launcher/pages/page_keys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds a record of type 2, the integer kind. Everything not set here stays zero, so there is no
// slider, no display scale and no stored value until a case adds one.
ModOptionInfo integer_option(int64_t min, int64_t max, int64_t step) {
    ModOptionInfo o{};
    std::snprintf(o.id, sizeof o.id, "level");
    std::snprintf(o.label, sizeof o.label, "Level");
    o.type = 2;
    o.min = min;
    o.max = max;
    o.step = step;
    return o;
}

// What a typed value commits to, as the widget writes it after the edit ends.
std::string committed(const ModOptionInfo& o, const char* typed) {
    // The order matters: the parse clamps into min..max first, then the snap rounds down onto the
    // grid. With 0..100 in tens, "57" parses to 57 and snaps to 50, while "130" is clamped to 100,
    // which already lies on the grid.
    return std::to_string(lumo_mods_integer_snap(&o, lumo_mods_integer_value(&o, typed)));
}

TEST(ModOptionsTest, IntegerValuesParseClampAndSnapOntoTheStepGrid) {
    // Text that is not wholly a number ends at the minimum here, not at its leading digits:
    // "12abc" gives 0, and 5 for fives_up. A number too large for int64 is treated the same way,
    // so twenty nines give 0 and not the maximum. A leading space and a plus sign are accepted.
    const ModOptionInfo tens = integer_option(0, 100, 10);
    const ModOptionInfo fives_up = integer_option(5, 50, 0); // step 0 behaves as 1
    const struct {
        const ModOptionInfo* option;
        const char* typed;
        const char* expected;
    } cases[] = {
        {&tens, "57", "50"},     {&tens, "130", "100"},  {&tens, "-5", "0"},
        {&tens, "12abc", "0"},   {&tens, " +40", "40"},  {&tens, "99999999999999999999", "0"},
        {&fives_up, "", "5"},    {&fives_up, "7", "7"},  {&fives_up, "12abc", "5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(committed(*c.option, c.typed), c.expected) << c.typed;

    // A grid offset from zero, and a range wider than int64 can subtract.
    const ModOptionInfo odd = integer_option(3, 30, 4);
    // The grid counts from min, not from zero: 3, 7, 11, 15. So 14 goes down to 11 although 15 is
    // nearer.
    EXPECT_EQ(lumo_mods_integer_snap(&odd, 14), 11);
    // The distance from min to INT64_MAX is 18446744073709551615, which signed 64-bit arithmetic
    // cannot hold. Its remainder by 1000 is 615, and that much comes off the top.
    const ModOptionInfo wide = integer_option(INT64_MIN, INT64_MAX, 1000);
    EXPECT_EQ(lumo_mods_integer_snap(&wide, INT64_MAX), INT64_MAX - 615); // (2^64-1) % 1000
}

TEST(ModOptionsTest, DisplayScaleGivesItsDecimalPlaces) {
    // The places are not simply the digits less one: 2 still needs one place, and 99 gets two like
    // 100, while 11 gets one like 10. The table agrees with counting integer divisions by ten
    // while the scale is above 1: 99, 9, 0 is two steps and 11, 1 is one.
    const struct {
        int64_t scale;
        int places;
    } cases[] = {{2, 1}, {10, 1}, {11, 1}, {100, 2}, {1000, 3}, {99, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(lumo_mods_scale_decimals(c.scale), c.places) << c.scale;
    char shown[32];
    // The result serves as the precision argument of "%.*f", so it has to be an int. Dividing by
    // 100.0 keeps the fraction that an integer division would drop.
    std::snprintf(shown, sizeof shown, "%.*f", lumo_mods_scale_decimals(100), 1234 / 100.0);
    EXPECT_STREQ(shown, "12.34");
}

TEST(ModOptionsTest, BindingTokensShowTheirNamesAndJoinKeepingInnerNone) {
    // "none" and the empty text both mean a free slot. A token without a known name is shown as it
    // is stored, so the user still sees what is bound: mouse:6 lies past the last named button and
    // key:512 past SDL's scancodes, where 4 is the A key.
    const struct {
        const char* token;
        const char* shown;
    } labels[] = {
        {"none", "Add..."},         {"", "Add..."},          {"wheel:up", "Wheel up"},
        {"wheel:down", "Wheel down"}, {"mouse:1", "Left mouse"}, {"mouse:5", "Mouse X2"},
        {"mouse:6", "mouse:6"},     {"key:512", "key:512"},  {"key:4", "A"},
        {"pad:3", "pad:3"},
    };
    for (const auto& c : labels)
        EXPECT_EQ(lumo_mods_binding_label(c.token), c.shown) << c.token;

    // The position in the list is the slot, so a "none" between two bindings has to be written or
    // key:5 would move into the second slot. Trailing ones are cut, but three free slots still
    // leave one "none" and not an empty text.
    const std::string inner[3] = {"key:4", "none", "key:5"};
    EXPECT_EQ(lumo_mods_binding_join(inner), "key:4,none,key:5");
    const std::string third_cleared[3] = {"key:4", "key:5", "none"};
    EXPECT_EQ(lumo_mods_binding_join(third_cleared), "key:4,key:5");
    const std::string all_cleared[3] = {"none", "none", "none"};
    EXPECT_EQ(lumo_mods_binding_join(all_cleared), "none");
}

// Puts the fake's table into desc before build(), then adds the one feature the option calls refer
// to. The feature member is a copy of the fake's record, so later changes in the fake do not show
// in it.
struct OptionFixture : PageFixture {
    FakeModProvider fake;
    ModFeatureInfo feature{};
    OptionFixture() {
        desc.mods = fake.table();
        build();
        fake.add_package("pkg", "1.0");
        feature = fake.add_feature("pkg", "feat", "Feature").info;
    }
};

// What the widget itself shows for a stored value: a scaled slider its fixed-point number, a
// plain field the parsed and clamped value.
TEST(ModOptionsTest, TheWidgetShowsTheScaledOrClampedValue) {
    OptionFixture f;
    PageDriver page(f.ui);
    ModOptionInfo scaled = integer_option(0, 5000, 1);
    scaled.slider = 1;
    // The stored text stays the raw integer; the scale changes the display alone, so 1234 reads
    // 12.34.
    scaled.display_scale = 100;
    ModOptionInfo plain = integer_option(7, 100, 1);
    const struct {
        const ModOptionInfo* option;
        const char* value;
        const char* shown;
    } cases[] = {{&scaled, "1234", "12.34"}, {&plain, "12abc", "7"}, {&plain, "500", "100"}};
    for (const auto& c : cases) {
        char value[128];
        std::snprintf(value, sizeof value, "%s", c.value);
        const auto draw = [&] {
            ImGui::Begin("##host");
            // False means that no edit was made. "500" is drawn as 100, yet the buffer must still
            // hold "500" afterwards: a correction made for display may not be written back
            // unasked.
            EXPECT_FALSE(lumo_page_mod_number(c.option, value, sizeof value, false));
            ImGui::End();
        };
        page.frame(draw);
        const std::string text = page.frame(draw);
        // The log shows a field's text as "{ text }".
        EXPECT_TRUE(has(text, (std::string("{ ") + c.shown + " }").c_str()))
            << c.value << ": " << text;
        EXPECT_STREQ(value, c.value) << "drawing alone sends nothing";
    }
}

TEST(ModOptionsTest, ValuesReachTheProviderAsTextAndRefusalsLeaveTheStatus) {
    OptionFixture f;
    lumo_mods_feature_option_set(f.model.get(), &f.feature, "level", "50");
    EXPECT_EQ(f.fake.calls_of("provider_feature_set_option").back(),
              "provider_feature_set_option pkg feat level 50");
    EXPECT_STREQ(f.model->mods_status, "");

    // An armed slot refuses with the given text, which has to reach the status line unchanged.
    f.fake.fail("provider_feature_set_option", "Level out of range.");
    lumo_mods_feature_option_set(f.model.get(), &f.feature, "level", "500");
    EXPECT_STREQ(f.model->mods_status, "Level out of range.");

    // A refusal without a text still has to tell the user something, so the page's own sentence
    // takes its place.
    f.fake.fail("provider_feature_set_option", "");
    lumo_mods_feature_option_set(f.model.get(), &f.feature, "level", "500");
    EXPECT_STREQ(f.model->mods_status, "The mod operation failed.");
}

TEST(ModOptionsTest, BooleanIsOnOnlyForLowerCaseTrue) {
    OptionFixture f;
    // The type stays 0, the on/off kind.
    ModOptionInfo o{};
    std::snprintf(o.id, sizeof o.id, "flag");
    std::snprintf(o.label, sizeof o.label, "Flag");
    for (const char* value : {"True", "1", "true"}) {
        std::snprintf(o.value, sizeof o.value, "%s", value);
        f.draw([&] { lumo_page_mod_option(f.model.get(), &f.feature, &o); });
        const ImGuiWindow* host = ImGui::FindWindowByName("##host");
        ASSERT_NE(host, nullptr);
        // A checked box draws its check mark as a filled path beyond the frame itself.
        const int vertices = host->DrawList->VtxBuffer.Size;
        // The same row drawn again as "false" gives the count to compare with, so the earlier
        // count has to be saved before this frame rebuilds the draw list. "True" and "1" must give
        // no more vertices than "false".
        std::snprintf(o.value, sizeof o.value, "false");
        f.draw([&] { lumo_page_mod_option(f.model.get(), &f.feature, &o); });
        const int unchecked = ImGui::FindWindowByName("##host")->DrawList->VtxBuffer.Size;
        EXPECT_EQ(vertices > unchecked, std::strcmp(value, "true") == 0) << value;
    }
}

TEST(ModOptionsTest, ACaptureResultFillsItsSlotAndAStaleCaptureIsDropped) {
    OptionFixture f;
    ModOptionInfo o{};
    std::snprintf(o.id, sizeof o.id, "keys");
    std::snprintf(o.label, sizeof o.label, "Keys");
    std::snprintf(o.value, sizeof o.value, "key:4");
    o.type = 4;
    char value[128];
    bool changed = false;
    ImGuiID row = 0;
    auto draw = [&] {
        ImGui::SetNextWindowFocus();
        ImGui::Begin("##host");
        std::memcpy(value, o.value, sizeof value);
        // The capture is tied to the row by this ID. It depends on the window's ID stack, so it is
        // taken inside the window, and one frame has to run before the capture can be armed.
        row = ImGui::GetID("##binding");
        changed = lumo_page_mod_binding(&o, value, sizeof value);
        ImGui::End();
    };
    f.ui.frame(draw);
    // Slots count from 0, so 2 is the third. The second has no binding and is written as "none" to
    // hold its place, which gives "key:4,none,mouse:2".
    lumo_option_capture_arm(row, 2, false, ImGui::GetFrameCount());
    // Written straight into the shared state, as if the input had just been captured; the next
    // draw of the row takes it and releases the owner.
    std::snprintf(g_lumo_option_capture.result, sizeof g_lumo_option_capture.result, "mouse:2");
    f.ui.frame(draw);
    EXPECT_TRUE(changed);
    EXPECT_STREQ(value, "key:4,none,mouse:2");
    EXPECT_EQ(g_lumo_option_capture.owner, 0u);

    // Armed, then the row is not drawn for two frames: the capture ends.
    lumo_option_capture_arm(row, 0, false, ImGui::GetFrameCount());
    f.ui.frame([] {});
    f.ui.frame([] {});
    f.ui.frame(draw);
    EXPECT_EQ(g_lumo_option_capture.owner, 0u);
    EXPECT_FALSE(changed);
}

// The low-latency audio option is drawn as the settings page's buffer slider, only for its
// own range; any other range keeps the integer widget.
TEST(ModOptionsTest, TheAudioBufferFormIsTheBufferSliderForItsRangeOnly) {
    OptionFixture f;
    PageDriver page(f.ui);
    ModOptionInfo o = integer_option(20, 180, 5);
    char value[128] = "75";
    bool changed = false;
    // Returns a draw function that refers to the option handed in, so the option has to outlive
    // the frame, as o and other do.
    auto draw = [&](const ModOptionInfo& option) {
        return [&] {
            ImGui::Begin("##host");
            changed = lumo_page_mod_number(&option, value, sizeof value, true);
            ImGui::End();
        };
    };
    page.frame(draw(o)); // a new window puts the nav cursor on its first item first
    std::string text = page.frame(draw(o));
    EXPECT_TRUE(has(text, "75 ms - More reserve")) << text;
    // The button writes into the same buffer: 75 becomes 70.
    ASSERT_TRUE(page.press("##host", "Reset to Defaults", draw(o)));
    EXPECT_STREQ(value, "70");

    // The step alone differs, 10 instead of 5, and that is enough to lose the "ms" text of the
    // slider.
    const ModOptionInfo other = integer_option(20, 180, 10);
    text = page.frame(draw(other));
    EXPECT_FALSE(has(text, "ms - ")) << text;
    EXPECT_FALSE(changed);
}

} // namespace

namespace {

// Tab from one text option straight into the next: the first keeps what was typed in it, and
// the second starts from its own value.
TEST(ModOptionsTest, TabBetweenTwoTextOptionsKeepsTheFirstEdit) {
    OptionFixture f;
    FakeModFeature& x = f.fake.features[0];
    FakeModProvider::add_option(x, "first", 3, "one");
    FakeModProvider::add_option(x, "second", 3, "two");
    const auto draw = [&] {
        // An edit that ends during the loop changes x.options through the provider. The copy keeps
        // both rows on the values the frame began with.
        const std::vector<ModOptionInfo> options = x.options; // as fetched for this frame
        for (const ModOptionInfo& o : options)
            lumo_page_mod_option(f.model.get(), &f.feature, &o);
    };
    f.draw(draw);
    f.draw(draw);
    ASSERT_TRUE(f.page.press_scoped("##host", {"first"}, "##text", [&] { f.host(draw); }));
    f.ui.io().AddInputCharactersUTF8("uno");
    f.draw(draw);
    // One key press both ends the first edit and starts the second, so "uno" has to be sent before
    // the active field changes.
    f.page.key(ImGuiKey_Tab, [&] { f.host(draw); });
    f.ui.io().AddInputCharactersUTF8("dos");
    f.draw(draw);
    f.page.key(ImGuiKey_Enter, [&] { f.host(draw); });
    f.draw(draw);
    EXPECT_STREQ(x.options[0].value, "uno");
    EXPECT_STREQ(x.options[1].value, "dos");
    // Comparing the whole list proves more than the values do: one call for an edit, in order, and
    // none for the single letters.
    EXPECT_EQ(f.fake.calls_of("provider_feature_set_option"),
              (std::vector<std::string>{"provider_feature_set_option pkg feat first uno",
                                        "provider_feature_set_option pkg feat second dos"}));
}

} // namespace
