// Which back end draws the picture: [Graphics] Renderer (an id such as "auto", "opengl" or
// an SDL render driver) with [Graphics] OutputMethod, and the renderers this machine has.
#pragma once

constexpr int kRendererListMax = 12;

struct RendererEntry {
    char id[32];
    char name[32];
};

struct RendererList {
    RendererEntry entries[kRendererListMax];
    int count;
};

// "auto" and "opengl", then the drivers in order without empty names and the GL ones.
void renderer_list_build(RendererList* list, const char* const* drivers, int driver_count);

// The list of SDL's drivers, built on the first call.
const RendererList& host_renderer_list();
int host_renderer_index();
void host_renderer_apply(int index);
