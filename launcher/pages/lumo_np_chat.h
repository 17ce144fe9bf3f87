// The chat panel the lobby browser's server chat and the room's chat share: a log of what the
// provider holds, with muted senders hidden, and a line to type into.
#pragma once

#include "launcher/lumo_online_provider.h"

#include <cstddef>
#include <cstdint>

struct LumoModel;
struct LumoTheme;

// One chat of the provider: send answers 0 on success, get nonzero when it filled the entry.
struct LumoChatView {
    void* context;
    int (*send)(void* ctx, const char* text);
    int (*count)(void* ctx);
    int (*get)(void* ctx, int index, LumoChatEntry* out);
};

// The server chat's and the room chat's operations; present only when all three are.
bool lumo_np_server_chat_view(const LumoNetplayProvider* np, LumoChatView* out);
bool lumo_np_room_chat_view(const LumoNetplayProvider* np, LumoChatView* out);

struct LumoChatPanel {
    const char* id;
    const char* title;
    const char* placeholder;
    const char* hint;
    const char* failure;
    char* edit;
    size_t edit_size;
    float* scroll_mark;
    uint8_t* refocus;
};

void lumo_page_chat(LumoModel* model, const LumoTheme* theme, const LumoChatView& view,
                    const LumoChatPanel& panel);
// Trims the edit text, turns it into UTF-8 and sends it; a refusal keeps the text and puts the
// failure into the netplay status.  True when something was sent.
bool lumo_np_chat_send(LumoModel* model, const LumoChatView& view, const LumoChatPanel& panel);
