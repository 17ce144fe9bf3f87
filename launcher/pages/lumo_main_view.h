// The launcher's one full-window screen: the header with the title and navigation, the
// body that shows the page of the model's view, the footer, and the confirmation modals.
// Views change only through lumo_set_view.
#pragma once

#include <cstddef>

struct LumoModel;
struct LumoTheme;

// Width and height are the window's logical size.
void lumo_page_main(LumoModel* model, const LumoTheme* theme, float width, float height);
// The lobby room's header label: "LOBBY" without mods, else the enabled listed features
// ("Mods: vanilla match", "Mods: %s", "Mods: %s +%d more").
void lumo_lobby_mods_summary(const LumoModel* model, char* out, size_t size);
