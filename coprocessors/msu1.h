// MSU-1: a streaming device at $2000-$2007 with a random-access data file ("<base>.msu")
// and 44100 Hz stereo tracks ("<base>-<n>.pcm") mixed into the audio output.  It exists
// whenever KORVATH_MSU1 names it, on any cartridge.
#pragma once

#include "runtime/types.h"

#include <cstdio>
#include <vector>

struct StateStream;

// Writes a NUL-terminated track path into out (size bytes) and returns non-zero, or returns
// zero to mark the track missing.
using Msu1PathResolver = u8 (*)(void* context, const char* base, u16 track, char* out, u32 size);
constexpr u32 kMsu1TrackPathSize = 1056;

// What guest code of a run-ahead frame did to the track registers.  Those frames are rolled
// back, so they only ever change this view and never the track that is heard.
struct Msu1HiddenView {
    u8 valid;
    u16 track;
    u8 track_open;
    u8 missing;
    u8 playing;
    u8 repeat;
    u8 volume;
};

struct Msu1State {
    u8 enabled;
    u8 base_from_rom; // the base comes from the ROM path
    u8 base_known;
    char base[1024];

    std::FILE* track;
    u32 loop_point;  // stereo frames
    u32 data_offset; // 8 behind an "MSU1" header, else 0
    u8 playing;
    u8 repeat;
    u8 missing;
    u8 volume;
    u8 track_low; // latched $2004
    u16 track_number;
    Msu1HiddenView hidden;

    std::FILE* data;
    u8 data_attempted;
    u8 seek[4];

    // Mixer: source frames read ahead of the output position carry over to the next block.
    std::vector<i16> resample; // stereo frames
    u32 carried;
    double fraction;
    u64 consumed;
    i16 carry[16];

    Msu1PathResolver resolver;
    void* resolver_context;
};

extern Msu1State g_msu1;

// Reads KORVATH_MSU1 and starts the device over (files closed).
void msu1_init();
// The base path from the ROM's path, when the switch asked for it.
void msu1_set_rom_path(const char* path);
bool msu1_active();
u8 msu1_read(u16 address);
void msu1_write(u16 address, u8 value);
void msu1_open_track(u16 track);
// A base naming a folder becomes the folder's most common "<prefix>-<n>.pcm" prefix.
void msu1_find_pack();
void msu1_set_path_resolver(Msu1PathResolver resolver, void* context);
// Adds the playing track into an interleaved stereo block.
void msu1_mix(i16* out, int frames);

// The registers, the data pointer and the track position.  keep_playback: a snapshot
// restore that finds the same track open leaves the track where it is heard now.
void msu1_serialize(StateStream* stream, bool keep_playback);
// Back to the registers of a device nothing has touched; the configuration stays.
void msu1_reset();
