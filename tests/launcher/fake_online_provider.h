// An online provider of the tests' own: it answers the slots the launcher asks while it
// builds its model, with values a test sets, and counts what it was asked.
#pragma once

#include "launcher/lumo_online_provider.h"

#include <string>

struct FakeOnlineProvider {
    LumoNetplayProvider table{}; // context points back here
    std::string server_text = "lobby.example:7000";
    const char* default_name = nullptr; // slot 7 answers null when unset
    int in_lobby = 0;
    int input_delay = 4;
    int rollback = 1;
    int player_count = 0;          // slot 116
    int rollback_for_players = -1; // slot 117: negative is no opinion
    int calls = 0;
    int asked_kind = -1;   // the kind slot 116 was asked for
    int asked_players = 0; // the count slot 117 was asked for

    FakeOnlineProvider();
    FakeOnlineProvider(const FakeOnlineProvider&) = delete;
    FakeOnlineProvider& operator=(const FakeOnlineProvider&) = delete;
};
