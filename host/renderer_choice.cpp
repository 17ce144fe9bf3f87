/*
 * Maps the configured renderer to an index in a list of choices, and a chosen index back to
 * configuration. The list is built once from SDL's drivers, with auto at 0 and opengl at 1.
 * host_renderer_index only reads g_config, while host_renderer_apply writes Renderer and
 * OutputMethod together and may set SDL's driver hint. SDL reads that hint when it creates a
 * renderer, so the choice has to be applied before then.
 */
#include "host/renderer_choice.h"

#include "host/config.h"
#include "host/title_descriptor.h"
#include "platform/sdl3_compat.h"
#include "services/crash_report.h"
#include "services/text.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {
struct DriverName {
    const char* id;
    const char* name;
};
constexpr DriverName kDriverNames[] = {{"direct3d", "Direct3D 9"},
                                       {"direct3d11", "Direct3D 11"},
                                       {"direct3d12", "Direct3D 12"},
                                       {"vulkan", "Vulkan"},
                                       {"metal", "Metal"},
                                       {"gpu", "SDL3_GPU"},
                                       {"software", "Software"}};

// Does no bounds check: the caller keeps list->count below kRendererListMax. Both strings are
// emptied first so that the text starts at the front of the buffer.
void add(RendererList* list, const char* id, const char* name) {
    RendererEntry& e = list->entries[list->count++];
    e.id[0] = e.name[0] = '\0';
    text_appendf(e.id, sizeof e.id, "%s", id);
    text_appendf(e.name, sizeof e.name, "%s", name);
}

// id must not point into g_config.Renderer, which is emptied before the copy.
void copy_renderer(const char* id) {
    g_config.Renderer[0] = '\0';
    text_appendf(g_config.Renderer, sizeof g_config.Renderer, "%s", id);
}
} // namespace

void renderer_list_build(RendererList* list, const char* const* drivers, int driver_count) {
    list->count = 0;
    add(list, "auto", "Auto");
    add(list, "opengl", "OpenGL");
    for (int i = 0; i < driver_count && list->count < kRendererListMax; ++i) {
        const char* id = drivers[i];
        // opengl is already entry 1, so SDL's GL drivers would only repeat it.
        if (!id || !*id || !std::strcmp(id, "opengl") || !std::strcmp(id, "opengles2") ||
            !std::strcmp(id, "opengles"))
            continue;
        // A driver that kDriverNames lacks is shown under its id.
        const char* name = id;
        for (const DriverName& d : kDriverNames)
            if (!std::strcmp(id, d.id)) name = d.name;
        add(list, id, name);
    }
}

const RendererList& host_renderer_list() {
    static RendererList list;
    static bool built = false;
    if (!built) {
        std::vector<const char*> drivers;
        for (int i = 0; i < sdl3_render_driver_count(); ++i)
            drivers.push_back(sdl3_render_driver_name(i));
        renderer_list_build(&list, drivers.data(), static_cast<int>(drivers.size()));
        built = true;
    }
    return list;
}

int host_renderer_index() {
    const char* name = g_config.Renderer;
    if (!*name)
        name = g_config.OutputMethod == 2   ? "opengl"
               : g_config.OutputMethod == 1 ? "software"
                                            : "auto";
    // A configured shader overrides any other choice, but only in the returned index;
    // g_config.Renderer keeps its value.
    if (g_title && g_title->shaders_supported && g_config.Shader && *g_config.Shader &&
        std::strcmp(name, "opengl") != 0) {
        breadcrumb_log("renderer '%s' -> opengl: shader '%s' needs OpenGL", name, g_config.Shader);
        name = "opengl";
    }
    const RendererList& list = host_renderer_list();
    for (int i = 0; i < list.count; ++i)
        if (!std::strcmp(list.entries[i].id, name)) return i;
    if (std::strcmp(name, "auto") != 0)
        std::fprintf(stderr, "[video] Renderer '%s' is not available in this build; using Auto\n",
                     name);
    return 0;
}

void host_renderer_apply(int index) {
    const RendererList& list = host_renderer_list();
    if (index < 0 || index >= list.count) index = 0;
    const char* id = list.entries[index].id;
    copy_renderer(id);
    if (!std::strcmp(id, "opengl")) {
        g_config.OutputMethod = 2;
    } else if (!std::strcmp(id, "software")) {
        g_config.OutputMethod = 1;
    } else {
        g_config.OutputMethod = 0;
        if (std::strcmp(id, "auto") != 0) {
            sdl3_set_hint("SDL_RENDER_DRIVER", id);
            breadcrumb_log("renderer request: %s ([Graphics] Renderer)", id);
        } else if (g_config.Mode7Enabled) {
            // Renderer stays "auto", so host_renderer_index can still return 0 although
            // OutputMethod is now 2.
            g_config.OutputMethod = 2;
        }
    }
}
