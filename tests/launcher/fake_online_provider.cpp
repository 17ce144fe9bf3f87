#include "launcher/fake_online_provider.h"

namespace {
FakeOnlineProvider& self(void* ctx) {
    FakeOnlineProvider& fake = *static_cast<FakeOnlineProvider*>(ctx);
    ++fake.calls;
    return fake;
}
} // namespace

FakeOnlineProvider::FakeOnlineProvider() {
    table.context = this;
    table.np_server_text = [](void* ctx) { return self(ctx).server_text.c_str(); };
    table.np_default_player_name = [](void* ctx) { return self(ctx).default_name; };
    table.np_in_lobby = [](void* ctx) { return self(ctx).in_lobby; };
    table.np_input_delay = [](void* ctx) { return self(ctx).input_delay; };
    table.np_rollback = [](void* ctx) { return self(ctx).rollback; };
    table.np_player_count = [](void* ctx, int, int kind) {
        FakeOnlineProvider& fake = self(ctx);
        fake.asked_kind = kind;
        return fake.player_count;
    };
    table.np_rollback_for_players = [](void* ctx, int players) {
        FakeOnlineProvider& fake = self(ctx);
        fake.asked_players = players;
        return fake.rollback_for_players;
    };
}
