// One lobby-browser frame over 200 rooms, 300 players online and 500 server-chat lines from
// the tests' scripted lobby, from ImGui's new frame to its draw data.
#include "bench/page_frames.h"
#include "launcher/fake_online_provider.h"
#include "launcher/lumo_model.h"
#include "launcher/lumo_netplay_glue.h"
#include "launcher/pages/lumo_np_browser.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

// Fills a scripted lobby with fixed rooms, players and chat, opens the browser view on a fresh
// model and times its page through bench_page_window. All the data is built once before the timing
// starts, so the loop pays for the page and not for the set-up. The description holds the address
// of the provider's table, so the provider is declared before the model and outlives it.
static void BM_LobbyBrowserFrame(benchmark::State& state) {
    FakeOnlineProvider fake;
    fake.script_demo();
    fake.lobbies.clear();
    for (int i = 0; i < 200; ++i) {
        const std::string name = "Room " + std::to_string(i);
        // The remainders vary the rows: room 3 gets 2 and 2, "SE" and 33, while room 4 gets 1 and
        // 3, "JP" and -1.
        LumoLobbyEntry room =
            fake_lobby(("room-" + std::to_string(i)).c_str(), name.c_str(), 1 + i % 2, 2 + i % 3,
                       i % 2 ? "SE" : "JP", i % 4 ? 30 + i : -1);
        room.locked = i % 5 == 0;
        room.kind = i % 7 == 0;
        fake.lobbies.push_back(room);
    }
    fake.online.clear();
    for (int i = 0; i < 300; ++i) {
        const std::string name = "Player " + std::to_string(i);
        fake.online.push_back(fake_online_player(
            name.c_str(), ("acct-" + std::to_string(i)).c_str(), "BR", i % 3 ? "" : "Room 1"));
        // Uses the same test as the room text above, so the flag and the text agree: player 3 is
        // in "Room 1", player 4 in none.
        fake.online.back().in_lobby = i % 3 == 0;
    }
    fake.server_chat.clear();
    for (int i = 0; i < 500; ++i)
        fake.server_chat.push_back(fake_chat("Moss",
                                             "a line of server chat, long enough to wrap "
                                             "once or twice in the panel below the list",
                                             "acct-moss", static_cast<float>(i)));
    LumoHostDesc desc{};
    desc.system_name = "SUPER NINTENDO";
    desc.host_keeps_choices = 1;
    desc.netplay_available = 1;
    desc.netplay = &fake.table;
    auto model = std::make_unique<LumoModel>();
    lumo_model_init(model.get(), nullptr, &desc, nullptr);
    // Set after lumo_model_init, so nothing it does can replace the mode, the name or the view.
    model->netplay_mode = 2;
    std::snprintf(model->settings.player_name, sizeof model->settings.player_name, "Wren");
    lumo_set_view(model.get(), kLumoViewLobbyBrowser);
    bench_page_window(state,
                      [&](const LumoTheme* theme) { lumo_page_lobby_browser(model.get(), theme); });
}
BENCHMARK(BM_LobbyBrowserFrame)->Unit(benchmark::kMicrosecond);
