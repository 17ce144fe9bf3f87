/*
 * Checks the list of renderers, the choice made from it, and the picture size worked out for a
 * title. A choice case fills g_config, lets host_renderer_index turn it into a list index and
 * host_renderer_apply write the outcome back, then reads the same fields again. A geometry case
 * fills a descriptor and reads g_geometry after host_update_geometry. g_title points at a local
 * descriptor in these tests, so they set it to null at the end and no later test meets a dead
 * pointer.
 */
#include "host/renderer_choice.h"

#include "host/config.h"
#include "host/picture_geometry.h"
#include "host/title_descriptor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string ids(const RendererList& list) {
    std::string out;
    for (int i = 0; i < list.count; ++i)
        out += std::string(i ? "," : "") + list.entries[i].id + "=" + list.entries[i].name;
    return out;
}

TEST(RendererChoice, ListsThisMachinesDriversWithoutTheGlOnes) {
    const RendererList& list = host_renderer_list();
    // An ASSERT, because entries 0 and 1 are read next.
    ASSERT_GE(list.count, 2);
    EXPECT_STREQ(list.entries[0].id, "auto");
    EXPECT_STREQ(list.entries[1].name, "OpenGL");
    for (int i = 2; i < list.count; ++i) {
        EXPECT_STRNE(list.entries[i].id, "opengles2");
        EXPECT_STRNE(list.entries[i].id, "opengles");
        EXPECT_STRNE(list.entries[i].id, "opengl");
    }
    EXPECT_EQ(&host_renderer_list(), &list) << "built once";

    // Fifteen names go in. The empty one, the null one and the two GL ones drop out, which leaves
    // eleven; with Auto and OpenGL in front that makes thirteen, and the list stops at twelve, so
    // d11 is missing below.
    const char* drivers[] = {"direct3d11", "opengl", "",         nullptr, "opengles2",
                             "vulkan",     "gpu",    "software", "metal", "direct3d",
                             "direct3d12", "custom", "d9",       "d10",   "d11"};
    RendererList built;
    renderer_list_build(&built, drivers, 15);
    EXPECT_EQ(ids(built), "auto=Auto,opengl=OpenGL,direct3d11=Direct3D 11,vulkan=Vulkan,"
                          "gpu=SDL3_GPU,software=Software,metal=Metal,direct3d=Direct3D 9,"
                          "direct3d12=Direct3D 12,custom=custom,d9=d9,d10=d10");
}

struct ChoiceCase {
    const char* name;
    const char* renderer;
    u8 output_method;
    const char* shader;
    u8 mode7;
    const char* messages; // a prefix of standard error ("" for none)
    const char* chosen;
    u8 method_after;
};

TEST(RendererChoice, IndexAndApply) {
    TitleDescriptor title;
    title.shaders_supported = 1;
    g_title = &title;
    const ChoiceCase cases[] = {
        {"a shader forces OpenGL", "software", 0, "crt.glslp", 1,
         "renderer 'software' -> opengl: shader 'crt.glslp' needs OpenGL", "opengl", 2},
        {"an unknown driver", "direct3d11", 0, nullptr, 1,
         "[video] Renderer 'direct3d11' is not available in this build; using Auto\n", "auto", 2},
        {"auto with HD mode 7 draws with OpenGL", "auto", 0, nullptr, 1, "", "auto", 2},
        {"auto without it uses SDL's renderer", "auto", 2, nullptr, 0, "", "auto", 0},
        {"no name: from OutputMethod", "", 1, nullptr, 1, "", "software", 1},
        {"no name, OpenGL", "", 2, nullptr, 0, "", "opengl", 2},
        {"an SDL driver", "software", 2, nullptr, 1, "", "software", 1},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this a shader or a name from one case would carry over into the next.
        config_reset();
        std::strcpy(g_config.Renderer, c.renderer);
        g_config.OutputMethod = c.output_method;
        g_config.Mode7Enabled = c.mode7;
        if (c.shader) g_config.Shader = strdup(c.shader);
        testing::internal::CaptureStderr();
        host_renderer_apply(host_renderer_index());
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.messages), std::string::npos) << err;
        // Finding "" succeeds in any text, so a case that expects silence needs this second
        // comparison.
        if (!*c.messages) {
            EXPECT_EQ(err, "");
        }
        EXPECT_STREQ(g_config.Renderer, c.chosen);
        EXPECT_EQ(g_config.OutputMethod, c.method_after);
    }
    host_renderer_apply(99);
    EXPECT_STREQ(g_config.Renderer, "auto") << "an index outside the list is Auto";
    config_reset();
    g_title = nullptr;
}

// A margin is half of what exceeds 256: (300 - 256) / 2 = 22. With widescreen a width of 900 falls
// back to 256, and without it 900 stands.
struct GeometryCase {
    const char* name;
    int width, height, widescreen;
    int hook_height; // -1: no picture_size hook
    int expect_width, expect_height, expect_margin;
};

int g_hook_height = 0;
// Leaves the width alone. Heights of 0 and 241 give 224, not the title's own 239, while 240 is
// taken.
void hook(int, int, int*, int* height) { *height = g_hook_height; }

TEST(PictureGeometry, SizeAndMargins) {
    const GeometryCase cases[] = {
        {"300 wide without widescreen", 300, 224, 0, -1, 300, 224, 0},
        {"300 wide with widescreen", 300, 224, 1, -1, 300, 224, 22},
        {"900 is too wide for margins", 900, 224, 1, -1, 256, 224, 0},
        {"900 without them", 900, 224, 0, -1, 900, 224, 0},
        {"0 by 0 is the console's picture", 0, 0, 0, -1, 256, 224, 0},
        {"a title asking for height 0", 256, 239, 0, 0, 256, 224, 0},
        {"or 241", 256, 239, 0, 241, 256, 224, 0},
        {"or 240", 256, 224, 0, 240, 256, 240, 0},
    };
    for (const GeometryCase& c : cases) {
        SCOPED_TRACE(c.name);
        TitleDescriptor title;
        title.picture_width = c.width;
        title.picture_height = c.height;
        title.widescreen = c.widescreen;
        g_hook_height = c.hook_height;
        // 0 is an answer the hook has to be able to give, so only a negative height means no hook.
        if (c.hook_height >= 0) title.picture_size = hook;
        g_title = &title;
        host_update_geometry();
        EXPECT_EQ(g_geometry.width, c.expect_width);
        EXPECT_EQ(g_geometry.height, c.expect_height);
        EXPECT_EQ(g_geometry.margin, c.expect_margin);
        // Follows the margin, not the title's flag: the 900 case sets the flag and still expects
        // false.
        EXPECT_EQ(g_geometry.widescreen, c.expect_margin != 0);
    }
    g_title = nullptr;
}

} // namespace
