// View 5, the Assist Tools page: the host's assist switch, the fast-forward speed when the
// host offers a range, and the host action table when the host shows one.
#pragma once

struct LumoModel;
struct LumoTheme;

void lumo_page_assist_tools(LumoModel* model, const LumoTheme* theme);
