// The GL function table: every function resolved or none, and the context version read.
#include "platform/gl_api.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The result is the major number times ten plus the minor, so 4.5 gives 45 and 10.1 gives 101. The
// text must start with the number and have a digit after the dot; what follows is ignored.
TEST(GlApi, ParsesTheVersionText) {
    const struct {
        const char* text;
        int want;
    } cases[] = {{"4.5 (Core Profile) Mesa 22.3.6", 45},
                 {"3.3.0 NVIDIA 535.104", 33},
                 {"3.2 Mesa", 32},
                 {"10.1", 101},
                 {"4", 0},
                 {"4.", 0},
                 {"OpenGL ES 3.2", 0},
                 {"", 0},
                 {nullptr, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(gl_api_parse_version(c.text), c.want) << (c.text ? c.text : "(null)");
}

const char* g_version = "";
const char* g_missing = "";
const GLubyte* APIENTRY fake_get_string(GLenum) {
    return reinterpret_cast<const GLubyte*>(g_version);
}
// Stands in for the other GL functions by address alone; its signature is not theirs, so it must
// not be called through the table.
void APIENTRY fake_function() {}

void* fake_lookup(const char* name) {
    if (!std::strcmp(name, g_missing)) return nullptr;
    if (!std::strcmp(name, "glGetString")) return reinterpret_cast<void*>(fake_get_string);
    return reinterpret_cast<void*>(fake_function);
}

TEST(GlApi, LoadsAllOrNothing) {
    g_version = "3.2 (Core Profile) Mesa";
    g_missing = "";
    EXPECT_EQ(gl_api_load(fake_lookup), 32) << "the caller refuses what is below 3.3";
    EXPECT_NE(g_gl.DrawArrays, nullptr);

    g_version = "4.6.0";
    g_missing = "glTexSubImage3D";
    // The version alone would give 46, so the 0 comes from the missing function. The earlier load
    // had filled the table, so the nulls show that it was cleared.
    EXPECT_EQ(gl_api_load(fake_lookup), 0);
    EXPECT_EQ(g_gl.GetString, nullptr) << "a missing function leaves no table";
    EXPECT_EQ(g_gl.DrawArrays, nullptr);
    EXPECT_EQ(gl_api_load(nullptr), 0);
}

} // namespace
