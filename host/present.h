// Picture output: the table every back end fills, the active one, and the SDL renderer's.
#pragma once

struct SdlWindow;

struct OutputBackend {
    const char* name;
    bool (*init)(SdlWindow* window);
    void (*destroy)();
    // The drawable size in pixels; zeros when the back end cannot tell.
    void (*output_size)(int* width, int* height);
    bool (*begin_frame)();
    void (*end_frame)();
    void (*apply_vsync)();
};

extern const OutputBackend g_sdl_output_backend;
extern const OutputBackend* g_output_backend; // the active one; null before start-up picks

// The frame blender follows [Graphics] FrameBlend; destroyed at shut-down.
void host_frame_blend_update();
void host_frame_blend_destroy();
