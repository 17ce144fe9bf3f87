/*
 * Fills the global table g_gl with OpenGL entry points and offers small shader helpers that call
 * through it. gl_api_load has to succeed before gl_api_link or gl_api_built is used, since both
 * call the table's pointers unchecked. The version number it returns comes from the context's own
 * GL_VERSION text.
 */
#include "platform/gl_api.h"

GlApi g_gl;

int gl_api_parse_version(const char* text) {
    if (!text || text[0] < '0' || text[0] > '9') return 0;
    int major = 0;
    // The bound on major stops a long run of digits from overflowing the int.
    while (*text >= '0' && *text <= '9' && major < 100)
        major = major * 10 + (*text++ - '0');
    if (*text != '.' || text[1] < '0' || text[1] > '9') return 0;
    // Only the first minor digit counts: "4.5" gives 45 and "3.30" gives 33.
    return major * 10 + (text[1] - '0');
}

GLuint gl_api_link(GLuint vertex, GLuint fragment) {
    const GLuint program = g_gl.CreateProgram();
    g_gl.AttachShader(program, vertex);
    g_gl.AttachShader(program, fragment);
    g_gl.LinkProgram(program);
    return program;
}

bool gl_api_built(GLuint object, bool program, char* log, GLsizei capacity) {
    GLint ok = 0;
    (program ? g_gl.GetProgramiv
             : g_gl.GetShaderiv)(object, program ? GL_LINK_STATUS : GL_COMPILE_STATUS, &ok);
    if (ok) return true;
    // Ends the log up front, so it reads as empty if the driver writes nothing; capacity must be
    // at least 1.
    log[0] = '\0';
    (program ? g_gl.GetProgramInfoLog : g_gl.GetShaderInfoLog)(object, capacity, nullptr, log);
    return false;
}

int gl_api_load(GlLookup lookup) {
    g_gl = GlApi{};
    bool complete = lookup != nullptr;
// Once one lookup fails, complete stays false and the remaining entries are skipped. #name is the
// bare member name, so Clear is looked up as "glClear".
#define ORRIN_GL_RESOLVE(type, name)                                                               \
    if (complete) {                                                                                \
        g_gl.name = reinterpret_cast<type>(lookup("gl" #name));                                    \
        complete = g_gl.name != nullptr;                                                           \
    }
    ORRIN_GL_FUNCTIONS(ORRIN_GL_RESOLVE)
#undef ORRIN_GL_RESOLVE
    if (!complete) {
        g_gl = GlApi{};
        return 0;
    }
    return gl_api_parse_version(reinterpret_cast<const char*>(g_gl.GetString(GL_VERSION)));
}
