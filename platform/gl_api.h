// The OpenGL 3.3 core functions the program draws with, resolved at run time from the
// current context.  Members carry the GL names without their "gl" prefix, so the system's
// own GL symbols are never shadowed.
#pragma once

#include <GL/glcorearb.h>

// The one list behind both the members of GlApi and the lookups in gl_api_load, so adding a
// function takes a single new entry here. X receives the pointer type and the name without "gl";
// the two must belong together, because the lookup result is cast to that type with no check.
// Every entry is required: one that does not resolve makes the whole load fail, so an optional
// extension function has no place here. GetString must stay, as gl_api_load reads the version
// through it. Each line but the last needs its backslash, and a // comment inside the list would
// swallow the entries after it.
#define ORRIN_GL_FUNCTIONS(X)                                                                      \
    X(PFNGLGETSTRINGPROC, GetString)                                                               \
    X(PFNGLGETERRORPROC, GetError)                                                                 \
    X(PFNGLGETINTEGERVPROC, GetIntegerv)                                                           \
    X(PFNGLGETBOOLEANVPROC, GetBooleanv)                                                           \
    X(PFNGLISENABLEDPROC, IsEnabled)                                                               \
    X(PFNGLENABLEPROC, Enable)                                                                     \
    X(PFNGLDISABLEPROC, Disable)                                                                   \
    X(PFNGLVIEWPORTPROC, Viewport)                                                                 \
    X(PFNGLSCISSORPROC, Scissor)                                                                   \
    X(PFNGLCOLORMASKPROC, ColorMask)                                                               \
    X(PFNGLCLEARCOLORPROC, ClearColor)                                                             \
    X(PFNGLCLEARPROC, Clear)                                                                       \
    X(PFNGLBLENDFUNCPROC, BlendFunc)                                                               \
    X(PFNGLFINISHPROC, Finish)                                                                     \
    X(PFNGLPIXELSTOREIPROC, PixelStorei)                                                           \
    X(PFNGLREADPIXELSPROC, ReadPixels)                                                             \
    X(PFNGLREADBUFFERPROC, ReadBuffer)                                                             \
    X(PFNGLGENTEXTURESPROC, GenTextures)                                                           \
    X(PFNGLDELETETEXTURESPROC, DeleteTextures)                                                     \
    X(PFNGLBINDTEXTUREPROC, BindTexture)                                                           \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                                                       \
    X(PFNGLTEXIMAGE2DPROC, TexImage2D)                                                             \
    X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D)                                                       \
    X(PFNGLTEXIMAGE3DPROC, TexImage3D)                                                             \
    X(PFNGLTEXSUBIMAGE3DPROC, TexSubImage3D)                                                       \
    X(PFNGLTEXPARAMETERIPROC, TexParameteri)                                                       \
    X(PFNGLTEXPARAMETERIVPROC, TexParameteriv)                                                     \
    X(PFNGLGETTEXPARAMETERIVPROC, GetTexParameteriv)                                               \
    X(PFNGLGETTEXLEVELPARAMETERIVPROC, GetTexLevelParameteriv)                                     \
    X(PFNGLGENERATEMIPMAPPROC, GenerateMipmap)                                                     \
    X(PFNGLGENBUFFERSPROC, GenBuffers)                                                             \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                                                       \
    X(PFNGLBINDBUFFERPROC, BindBuffer)                                                             \
    X(PFNGLBUFFERDATAPROC, BufferData)                                                             \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                                                   \
    X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)                                             \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                                                   \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)                                           \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)                                   \
    X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, DisableVertexAttribArray)                                 \
    X(PFNGLDRAWARRAYSPROC, DrawArrays)                                                             \
    X(PFNGLCREATESHADERPROC, CreateShader)                                                         \
    X(PFNGLSHADERSOURCEPROC, ShaderSource)                                                         \
    X(PFNGLCOMPILESHADERPROC, CompileShader)                                                       \
    X(PFNGLGETSHADERIVPROC, GetShaderiv)                                                           \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                                                 \
    X(PFNGLDELETESHADERPROC, DeleteShader)                                                         \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram)                                                       \
    X(PFNGLATTACHSHADERPROC, AttachShader)                                                         \
    X(PFNGLLINKPROGRAMPROC, LinkProgram)                                                           \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                                                         \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                                               \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                                                       \
    X(PFNGLUSEPROGRAMPROC, UseProgram)                                                             \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                                             \
    X(PFNGLGETATTRIBLOCATIONPROC, GetAttribLocation)                                               \
    X(PFNGLUNIFORM1IPROC, Uniform1i)                                                               \
    X(PFNGLUNIFORM2IPROC, Uniform2i)                                                               \
    X(PFNGLUNIFORM4IPROC, Uniform4i)                                                               \
    X(PFNGLUNIFORM1FPROC, Uniform1f)                                                               \
    X(PFNGLUNIFORM2FPROC, Uniform2f)                                                               \
    X(PFNGLUNIFORM4FPROC, Uniform4f)                                                               \
    X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv)                                                 \
    X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                                                   \
    X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                                             \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                                                   \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)                                         \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)

// A plain table of function pointers without default values. Written as GlApi{}, every pointer is
// null, which gl_api_load relies on for clearing; a local declared without the braces would hold
// indeterminate pointers. A call such as g_gl.Clear(mask) goes straight through the pointer with
// no null check, so the table has to be loaded first. The pointers are looked up for the context
// that is current during the load, so after changing to a context of another kind or driver, load
// again before drawing.
struct GlApi {
// Turns each list entry into a member declaration: X(PFNGLCLEARPROC, Clear) becomes
// "PFNGLCLEARPROC Clear;". The semicolon belongs to this macro because the list puts no separators
// between its entries, which lets the same list expand to statements in gl_api_load. The helper is
// undefined right after use, so its name does not reach the files that include this header, while
// ORRIN_GL_FUNCTIONS has to stay defined for gl_api.cpp to expand it again.
#define ORRIN_GL_MEMBER(type, name) type name;
    ORRIN_GL_FUNCTIONS(ORRIN_GL_MEMBER)
#undef ORRIN_GL_MEMBER
};

// The one table shared by all callers, defined in gl_api.cpp. It has static storage, so its
// pointers are null until the first gl_api_load. Each load overwrites it in place: it is cleared,
// then filled entry by entry, with no lock, so no other thread may call through it meanwhile. A
// copy of a pointer taken earlier does not follow a later load. Draw only after gl_api_load has
// returned a nonzero version.
extern GlApi g_gl;

using GlLookup = void* (*)(const char* name);

// Resolves every function through the lookup for the current context and reads the
// context's version as major * 10 + minor (33 for 3.3); 0 when a function is missing or
// the version cannot be read.  The table is cleared first, so a failed load leaves none.
int gl_api_load(GlLookup lookup);

// A program of the two shaders, linked; its link status is for gl_api_built to tell.
GLuint gl_api_link(GLuint vertex, GLuint fragment);

// Whether a shader compiled (or a program linked); when not, its info log, cut to fit.
bool gl_api_built(GLuint object, bool program, char* log, GLsizei capacity);

// The version number of the text GL_VERSION gives ("4.5 (Core Profile) Mesa ..."): major *
// 10 + minor; 0 when it does not begin with two numbers and a dot between them.
int gl_api_parse_version(const char* text);
