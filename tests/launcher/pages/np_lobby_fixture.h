// A launcher model with netplay over the tests' scripted lobby (three rooms, players online,
// server chat, a two-seat room), and the pages of the lobby browser and the room drawn in
// the headless frame.
#pragma once

#include "launcher/fake_online_provider.h"
#include "launcher/lumo_netplay_glue.h"
#include "launcher/pages/lumo_np_browser.h"
#include "launcher/pages/lumo_np_room.h"
#include "tests/launcher/pages/page_fixture.h"

struct NpLobbyFixture : PageFixture {
    FakeOnlineProvider fake;

    explicit NpLobbyFixture(float width = 1100, float height = 880) : PageFixture(width, height) {
        desc.netplay_available = 1;
        desc.netplay = &fake.table;
        fake.script_demo();
        lumo_np_swap_snooze_clear();
    }
    // Online, signed in, with a player name: the browser draws its list at once.
    void online() {
        build();
        model->netplay_mode = 2;
        std::snprintf(model->settings.player_name, sizeof model->settings.player_name, "Wren");
        lumo_set_view(model.get(), kLumoViewLobbyBrowser);
    }
    // In the scripted room, as its host or as a guest.
    void in_room(bool host) {
        online();
        fake.in_lobby = 1;
        fake.is_host = host;
        for (LumoNetplayMember& member : fake.members)
            member.local = member.host == host;
        lumo_set_view(model.get(), kLumoViewLobbyRoom);
    }
    // Two spectator places from seat 8.
    void with_spectators() {
        fake.spectators_on = 1;
        fake.spectator_count = 2;
        fake.first_spectator_seat = 8;
    }
    std::string browse() {
        return draw([&] { lumo_page_lobby_browser(model.get(), &theme); });
    }
    std::string room() {
        return draw([&] { lumo_page_lobby_room(model.get(), &theme); });
    }
};
