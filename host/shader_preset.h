// Shader presets: a .glslp chain of GLSL passes (or one .glsl file as a one-pass chain) with
// lookup textures, parameters and the previous frames, run on the OpenGL back end's context.
#pragma once

#include "platform/gl_api.h"
#include "runtime/types.h"

#include <string>
#include <vector>

constexpr int kShaderMaxPasses = 20;
constexpr int kShaderMaxLuts = 10;
constexpr int kShaderHistoryRing = 8;
constexpr int kShaderIncludeDepth = 16;

// A picture handed to the chain, and every pass output and history entry; a width of 0 marks
// an empty history entry.
struct SourceTexture {
    u32 texture;
    u16 width, height;
};

enum ShaderScaleType : u8 { kScaleUnset = 0, kScaleSource, kScaleViewport, kScaleAbsolute };

// The locations of one input: <name>Texture, <name>InputSize, <name>TextureSize (uniforms)
// and <name>TexCoord (attribute); -1 where the program has none.
struct ShaderInputGroup {
    GLint texture, input_size, texture_size, tex_coord;
};

struct ShaderPass {
    std::string shader_path; // empty until given
    u8 scale_type_x, scale_type_y;
    u8 float_framebuffer, srgb_framebuffer, mipmap_input;
    float scale_x, scale_y;
    GLenum wrap_mode;
    i32 frame_count_mod;
    GLuint program, framebuffer;
    GLenum filter; // 0 unset
    GLuint output_texture;
    u16 width, height;
    ShaderInputGroup input, orig, prev[7], pass[kShaderMaxPasses], pass_prev[kShaderMaxPasses + 1];
    GLint output_size, frame_count, frame_direction, lut_tex_coord, vertex_coord;
    GLint lut[kShaderMaxLuts];
};

struct ShaderLut {
    std::string name, path; // path empty until given
    GLenum wrap_mode, filter;
    bool mipmap;
    GLuint texture;
};

struct ShaderParam {
    std::string name;
    bool given; // the preset set the value
    float value, minimum, maximum;
    std::vector<GLint> locations; // one per pass
};

struct ShaderPreset {
    int pass_count;
    std::vector<ShaderPass> passes; // entry 0 the frame's input, 1..pass_count the passes
    std::vector<ShaderParam> params;
    std::vector<ShaderLut> luts;
    GLuint vertex_buffer;
    u32 frame_count;
    int history_depth; // 0..7
    SourceTexture history[kShaderHistoryRing];
};

// Null, with the reason on stderr, when the preset cannot be used; nothing of it is left.
ShaderPreset* gl_shader_preset_load(const char* path);
void gl_shader_preset_free(ShaderPreset* preset);
// Draws the source through the chain into the rectangle of the framebuffer bound now.  With
// previous frames in use, the source record comes back as the ring's oldest texture, which
// the caller fills with its next frame.
void gl_shader_render(ShaderPreset* preset, SourceTexture* source, int x, int y, int width,
                      int height);

// The .glslp reader, without GL: the passes, lookup textures and given parameters.
bool gl_shader_preset_parse(ShaderPreset* preset, const char* path);
// One shader file with its includes into text, its #pragma parameter lines into the preset.
bool gl_shader_read_parameters(ShaderPreset* preset, const char* path, std::string* text);
GLenum gl_shader_parse_wrap(const char* text);
