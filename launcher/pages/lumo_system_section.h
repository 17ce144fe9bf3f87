// The SYSTEM section: the BIOS image a console needs, either as the host-named file row or
// as the profile's own choice (OpenBIOS for the PlayStation, a retail BIOS for the GBA), and
// the FMV profile-guided optimisation where the host offers it.
#pragma once

struct LumoModel;
struct LumoTheme;

void lumo_page_system(LumoModel* model, const LumoTheme* theme);
void lumo_page_bios_row(LumoModel* model, const LumoTheme* theme);
