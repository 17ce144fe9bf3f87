// MATCH SETTINGS of the Lobby Settings modal: connection type, manual input delay and
// prediction, and the PlayStation multitap analog switch.  The host edits them; a guest sees
// the host's values, read from the provider every frame.
#pragma once

struct LumoModel;
struct LumoTheme;
struct LumoNetplayProvider;

void lumo_page_match_settings(LumoModel* model, const LumoTheme* theme,
                              const LumoNetplayProvider* provider, bool local_is_host);
// The Settings / Room Info button: the host reads the provider's values again.
void lumo_np_match_settings_reread();
// The ranges the fields hold.
int lumo_np_clamp_input_delay(int frames);
int lumo_np_clamp_input_prediction(int frames);
