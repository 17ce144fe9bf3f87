// Pellam's four UI sounds: short square-wave blips pushed into a mono 32000 Hz stream.
#pragma once

#include <cstdint>

struct MenuBlip {
    float f1, f2; // Hz, the first half and the second
    int ms;
};

constexpr MenuBlip kMenuSoundMove{1320, 1320, 25};
constexpr MenuBlip kMenuSoundAccept{990, 1480, 90};
constexpr MenuBlip kMenuSoundBack{660, 440, 80};
constexpr MenuBlip kMenuSoundChange{1100, 1650, 45};

constexpr int kMenuSoundRate = 32000;

// The blip's samples: ms x 32 of them, at most `capacity`; their count.
int menu_blip_samples(float f1, float f2, int ms, float* out, int capacity);

// Opens the default playback device; without one the sounds are silent.
void menu_sound_open();
void menu_play_blip(float f1, float f2, int ms);
void menu_play(const MenuBlip& blip);

// The blips asked for since start, and the last one: what the tests listen for.
int menu_blips_played();
MenuBlip menu_last_blip();
