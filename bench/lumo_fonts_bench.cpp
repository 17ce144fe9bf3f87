// The launcher's font atlas build with the Japanese ranges and 64 colour emoji: it runs at
// start, on every display-scale change and whenever a new emoji appears.  Target: under
// 300 ms.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <string>

#include "launcher/lumo_emoji.h"
#include "launcher/lumo_emoji_text.h"
#include "launcher/lumo_fonts.h"
#include "launcher/lumo_theme.h"

namespace {

std::string font(const char* name) { return std::string(LUMO_ASSET_DIR) + "/fonts/" + name; }

void BM_FontAtlasWithJapaneseAnd64Emoji(benchmark::State& state) {
    ImGui::CreateContext();
    LumoTheme theme;
    lumo_theme_default(&theme);
    const float scale = static_cast<float>(state.range(0));
    const std::string ui = font("LatoLatin-Regular.ttf"), jp = font("NotoSansJP-Subset.ttf"),
                      symbols = font("NotoSansSymbols2-Regular.ttf"), emoji = font("OpenMoji-black-glyf.ttf");
    lumo_ui_build_fonts(theme, scale, ui.c_str(), jp.c_str(), symbols.c_str(), emoji.c_str());
    for (uint32_t i = 0; i < 64; ++i) {
        char sequence[4];
        lumo_ui_emoji_codepoint(sequence, lumo_utf8_encode(0x1F600 + i, sequence));
    }
    for (auto _ : state)
        lumo_ui_build_fonts(theme, scale, ui.c_str(), jp.c_str(), symbols.c_str(), emoji.c_str());
    size_t ready = 0;
    for (const LumoEmojiEntry& entry : lumo_ui_emoji_cache().entries) ready += entry.ready;
    state.counters["emoji"] = static_cast<double>(ready);
    state.counters["glyphs"] = ImGui::GetIO().Fonts->Fonts[0]->Glyphs.Size;
    ImGui::DestroyContext();
}
BENCHMARK(BM_FontAtlasWithJapaneseAnd64Emoji)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
