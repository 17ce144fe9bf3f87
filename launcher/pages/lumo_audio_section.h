// The AUDIO section of the settings page with its LOCALIZATION block, and the audio-buffer
// row whose value lives in the low-latency audio mod's option, not in the settings.
#pragma once

#include <cstdint>

struct LumoModel;
struct LumoTheme;

void lumo_page_audio(LumoModel* model, const LumoTheme* theme);
// Drawn only while a listed low-latency audio feature exists; changes go to the provider.
void lumo_page_audio_buffer(LumoModel* model, const LumoTheme* theme);

// The 20-180 ms slider in 5 ms steps and its "Reset to Defaults" button; value is in and out.
bool lumo_ui_audio_buffer_slider(const char* id, int32_t* value);
// The slider's position (0..32) and its word for a value in ms.
int lumo_audio_buffer_position(int32_t value);
const char* lumo_audio_buffer_word(int32_t value);
