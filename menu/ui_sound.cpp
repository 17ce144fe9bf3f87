/*
 * Builds each blip as square-wave samples and queues them on the device that menu_sound_open
 * obtained. The count and the last blip are kept apart from playback.
 */
#include "menu/ui_sound.h"

#include "platform/sdl3_compat.h"

#include <cmath>
#include <vector>

static uint32_t g_menu_audio_device;
static int g_menu_blip_count;
static MenuBlip g_menu_last_blip;

int menu_blip_samples(float f1, float f2, int ms, float* out, int capacity) {
    const int n = ms * kMenuSoundRate / 1000;
    // Counted in cycles and added up per sample, so the wave runs on without a jump when the pitch
    // changes halfway.
    double phase = 0;
    int i = 0;
    for (; i < n && i < capacity; ++i) {
        const double p = static_cast<double>(i) / n;
        phase += (p < 0.5 ? f1 : f2) / static_cast<double>(kMenuSoundRate);
        const float amplitude = static_cast<float>((1.0 - p) * 0.12);
        out[i] = phase - std::floor(phase) < 0.5 ? amplitude : -amplitude;
    }
    return i;
}

void menu_sound_open() {
    g_menu_audio_device = sdl3_open_queued_audio_f32(kMenuSoundRate, 1);
}

void menu_play_blip(float f1, float f2, int ms) {
    // Noted before the device is checked, so a blip counts even when nothing can be heard.
    ++g_menu_blip_count;
    g_menu_last_blip = MenuBlip{f1, f2, ms};
    if (!g_menu_audio_device || ms <= 0) return;
    std::vector<float> samples(static_cast<size_t>(ms) * kMenuSoundRate / 1000);
    const int n = menu_blip_samples(f1, f2, ms, samples.data(), static_cast<int>(samples.size()));
    sdl3_queue_audio(g_menu_audio_device, samples.data(), n * static_cast<int>(sizeof(float)));
}

void menu_play(const MenuBlip& blip) { menu_play_blip(blip.f1, blip.f2, blip.ms); }

int menu_blips_played() { return g_menu_blip_count; }

MenuBlip menu_last_blip() { return g_menu_last_blip; }
