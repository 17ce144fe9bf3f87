#include "platform/gl_api.h"

GlApi g_gl;

int gl_api_parse_version(const char* text) {
    if (!text || text[0] < '0' || text[0] > '9') return 0;
    int major = 0;
    while (*text >= '0' && *text <= '9' && major < 100)
        major = major * 10 + (*text++ - '0');
    if (*text != '.' || text[1] < '0' || text[1] > '9') return 0;
    return major * 10 + (text[1] - '0');
}

int gl_api_load(GlLookup lookup) {
    g_gl = GlApi{};
    bool complete = lookup != nullptr;
#define ORRIN_GL_RESOLVE(type, name)                                                          \
    if (complete) {                                                                           \
        g_gl.name = reinterpret_cast<type>(lookup("gl" #name));                               \
        complete = g_gl.name != nullptr;                                                      \
    }
    ORRIN_GL_FUNCTIONS(ORRIN_GL_RESOLVE)
#undef ORRIN_GL_RESOLVE
    if (!complete) {
        g_gl = GlApi{};
        return 0;
    }
    return gl_api_parse_version(reinterpret_cast<const char*>(g_gl.GetString(GL_VERSION)));
}
