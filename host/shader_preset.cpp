/*
 * Builds a chain of GL programs from a preset or a lone .glsl file, then draws frames through it.
 * Loading parses the preset text first, then reads, compiles and links each pass, which also
 * collects the shaders' parameters; only after that can lookup textures, parameter values and
 * uniform locations be settled. Entry 0 of the pass list stands for the source picture, so pass i
 * reads entry i - 1 and the preset's index k lands in entry k + 1. Rendering walks the entries in
 * order, each drawing into its own texture except the last, which draws to the caller's
 * framebuffer. The frame counter ties the previous frames together, because their ring slots are
 * computed from it.
 */
#include "host/shader_preset.h"

#include "host/config.h"
#include "platform/image_file.h"
#include "platform/paths.h"
#include "services/text.h"
#include "services/text_heap.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Unit square: the corners, then their texture coordinates flipped for the screen.
constexpr float kQuad[16] = {0, 0, 1, 0, 0, 1, 1, 1, 0, 1, 1, 1, 0, 0, 1, 0};
// A byte offset into kQuad: four corners of two 4-byte floats take 32 bytes. Offset 0 serves both
// as the positions and as unflipped texture coordinates, since the corners of a unit square are
// the same numbers.
constexpr GLsizeiptr kFlippedTexCoords = 32;
// Maps the unit square onto clip space, column-major.
constexpr float kMvp[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};

// Owns a buffer that has to be released with std::free, so early returns need no cleanup. Pointers
// into the text die with it.
struct HeapText {
    char* text;
    explicit HeapText(char* t) : text(t) {}
    ~HeapText() { std::free(text); }
    // A copy would free the same buffer twice.
    HeapText(const HeapText&) = delete;
    HeapText& operator=(const HeapText&) = delete;
};

// Used for every path written inside another file. The returned string takes its own copy before
// the heap buffer is freed.
std::string sibling(const char* path, const std::string& name) {
    HeapText joined(text_path_sibling(path, name.c_str()));
    return joined.text;
}

// Compares case exactly, so ".GLSL" does not count as ".glsl".
bool ends_with(const char* text, const char* suffix) {
    const size_t n = std::strlen(text), m = std::strlen(suffix);
    return n >= m && std::strcmp(text + n - m, suffix) == 0;
}

// A value that begins with a double quote ends at the next one.
const char* unquote(char* value) {
    if (value[0] != '"') return value;
    char* end = std::strchr(value + 1, '"');
    if (end) *end = '\0';
    return value + 1;
}

// Writes the result only when the text parses, so a bad value leaves the field at its earlier
// setting.
bool parse_flag(const char* value, u8* out) {
    bool b = false;
    if (!text_parse_bool(value, &b)) return false;
    *out = b ? 1 : 0;
    return true;
}

// An unknown word gives kScaleUnset, which pass_size treats like a key that was never given.
u8 parse_scale_type(const char* value) {
    return text_equal_nocase(value, "source")     ? kScaleSource
           : text_equal_nocase(value, "viewport") ? kScaleViewport
           : text_equal_nocase(value, "absolute") ? kScaleAbsolute
                                                  : kScaleUnset;
}

// The pointer goes into the params vector and is good only until the next param_get, whose
// push_back may move the entries.
ShaderParam* find_param(ShaderPreset* preset, const char* name) {
    for (ShaderParam& p : preset->params)
        if (p.name == name) return &p;
    return nullptr;
}

ShaderParam* param_get(ShaderPreset* preset, const char* name) {
    if (ShaderParam* p = find_param(preset, name)) return p;
    preset->params.push_back(ShaderParam{name, false, 0, 0, 0, {}});
    return &preset->params.back();
}

// Makes one entry more than the passes, for the source picture. The fields not set here stay zero,
// which means an unset filter, an unset scale type and no frame modulus.
void alloc_passes(ShaderPreset* preset, int count) {
    preset->pass_count = count;
    preset->passes.assign(size_t(count) + 1, ShaderPass{});
    for (ShaderPass& p : preset->passes) {
        p.scale_x = p.scale_y = 1.0f;
        p.wrap_mode = GL_CLAMP_TO_BORDER;
    }
}

// One key that names a pass by its index; false when the name is none of the pass keys.
bool pass_key(ShaderPass& p, const char* name, const char* value) {
    // Keys are compared with their index already cut off, so "scale_x2" arrives here as "scale_x".
    const auto is = [name](const char* n) { return std::strcmp(name, n) == 0; };
    bool linear = false;
    if (is("shader")) {
        p.shader_path = value;
    } else if (is("filter_linear")) {
        // A value that is no boolean keeps the filter at 0, leaving the choice to
        // gl_shader_render; the key still counts as handled.
        if (text_parse_bool(value, &linear)) p.filter = linear ? GL_LINEAR : GL_NEAREST;
    } else if (is("scale_type")) {
        p.scale_type_x = p.scale_type_y = parse_scale_type(value);
    } else if (is("scale_type_x")) {
        p.scale_type_x = parse_scale_type(value);
    } else if (is("scale_type_y")) {
        p.scale_type_y = parse_scale_type(value);
    } else if (is("scale")) {
        p.scale_x = p.scale_y = std::strtof(value, nullptr);
    } else if (is("scale_x")) {
        p.scale_x = std::strtof(value, nullptr);
    } else if (is("scale_y")) {
        p.scale_y = std::strtof(value, nullptr);
    } else if (is("wrap_mode")) {
        p.wrap_mode = gl_shader_parse_wrap(value);
    } else if (is("mipmap_input")) {
        parse_flag(value, &p.mipmap_input);
    } else if (is("frame_count_mod")) {
        p.frame_count_mod = static_cast<i32>(std::strtol(value, nullptr, 10));
    } else if (is("float_framebuffer")) {
        parse_flag(value, &p.float_framebuffer);
    } else if (is("srgb_framebuffer")) {
        // An alias is accepted and dropped, so that it does not reach the unknown key message.
        parse_flag(value, &p.srgb_framebuffer);
    } else if (!is("alias")) {
        return false;
    }
    return true;
}

// A key made of a pass key and the index of an existing pass.
bool indexed_pass_key(ShaderPreset* preset, const char* key, const char* value) {
    const size_t length = std::strlen(key);
    size_t digits = length;
    // Walks back over the trailing digits: "scale_type_x12" splits into "scale_type_x" and 12.
    while (digits > 0 && key[digits - 1] >= '0' && key[digits - 1] <= '9')
        --digits;
    // More than three digits are refused, which keeps the number at 999 or below before atoi sees
    // it.
    if (digits == length || length - digits > 3) return false;
    const int index = std::atoi(key + digits);
    if (index >= preset->pass_count) return false;
    const std::string name(key, digits);
    // The preset counts passes from 0, so "shader0" goes to entry 1. A name that is no pass key,
    // such as a parameter ending in a digit, returns false and is tried as something else.
    return pass_key(preset->passes[size_t(index) + 1], name.c_str(), value);
}

// Matches the texture's name alone (its path) or the name with one of three suffixes. The names
// must have been added already, so these keys have to follow the "textures" line.
bool lut_key(ShaderPreset* preset, const char* key, const char* value) {
    for (ShaderLut& lut : preset->luts) {
        const char* rest = text_skip_prefix(key, lut.name.c_str());
        if (!rest) continue;
        bool b = false;
        if (!*rest) {
            lut.path = value;
        } else if (!std::strcmp(rest, "_wrap_mode")) {
            lut.wrap_mode = gl_shader_parse_wrap(value);
        } else if (!std::strcmp(rest, "_mipmap")) {
            if (text_parse_bool(value, &b)) lut.mipmap = b;
        } else if (!std::strcmp(rest, "_linear")) {
            if (text_parse_bool(value, &b)) lut.filter = b ? GL_LINEAR : GL_NEAREST;
        } else {
            // The name was only the start of a longer one: with textures "tex" and "tex2", the key
            // "tex2" leaves "2" after the first and has to go on to the second.
            continue;
        }
        return true;
    }
    return false;
}

// Splits the list in place, so it must point into a writable buffer. New entries have clamp to
// border, nearest filtering and no mipmaps.
void add_luts(ShaderPreset* preset, char* list) {
    char* cursor = list;
    while (char* name = text_split_at(&cursor, ';')) {
        text_trim(name);
        // Each pass has room for kShaderMaxLuts locations, and bind_pass_inputs indexes them by
        // position in this list, so names past the limit are dropped.
        if (!*name || preset->luts.size() >= size_t(kShaderMaxLuts)) continue;
        preset->luts.push_back(ShaderLut{name, "", GL_CLAMP_TO_BORDER, GL_NEAREST, false, 0});
    }
}

void add_params(ShaderPreset* preset, char* list) {
    char* cursor = list;
    while (char* name = text_split_at(&cursor, ';')) {
        text_trim(name);
        if (*name) param_get(preset, name);
    }
}

// Appends the file to text line by line, putting an included file where its line stood and moving
// parameter lines into the preset. It does not evaluate #if, so an include inside a disabled block
// is read as well. On false, text and the preset may be partly filled.
bool read_shader_file(ShaderPreset* preset, const char* path, std::string* text, int depth,
                      std::vector<std::string>* chain) {
    HeapText file(text_read_file(path, nullptr));
    if (!file.text) {
        std::fprintf(stderr, "Unable to read file '%s'\n", path);
        return false;
    }
    // The chain holds the files open from the first one down to this one. Popping at the end lets
    // two files include the same third one, while a loop is still caught.
    chain->push_back(path);
    char* cursor = file.text;
    while (cursor) {
        char* line = cursor;
        char* end = std::strchr(cursor, '\n');
        if (end) *end = '\0';
        // A newline at the very end of the file does not start another, empty line.
        cursor = end && end[1] ? end + 1 : nullptr;
        while (*line == ' ' || *line == '\t')
            ++line;
        if (char* rest = const_cast<char*>(text_skip_prefix(line, "#include"))) {
            // Includes are resolved against the file that holds the line, not against the preset.
            const std::string included = sibling(path, text_next_token(&rest));
            // The first file has depth 0, so 16 further levels can be open below it. This also
            // ends a loop whose paths are spelled differently each time, which the string
            // comparison below does not see.
            if (depth + 1 > kShaderIncludeDepth) {
                std::fprintf(stderr, "Unable to include '%s': nested deeper than %d files\n",
                             included.c_str(), kShaderIncludeDepth);
                return false;
            }
            if (std::find(chain->begin(), chain->end(), included) != chain->end()) {
                std::fprintf(stderr, "Unable to include '%s': it includes itself\n",
                             included.c_str());
                return false;
            }
            if (!read_shader_file(preset, included.c_str(), text, depth + 1, chain)) return false;
        } else if (char* rest = const_cast<char*>(text_skip_prefix(line, "#pragma parameter"))) {
            const char* name = text_next_token(&rest);
            // The token still has to be consumed, or the description would be taken for the
            // initial value.
            text_next_token(&rest); // the description is not kept
            const char* initial = text_next_token(&rest);
            const char* minimum = text_next_token(&rest);
            const char* maximum = text_next_token(&rest);
            if (!name || !*name) continue;
            ShaderParam* p = param_get(preset, name);
            // A value from the preset wins over the shader's default. The range is taken from the
            // shader regardless, and when several passes declare the same parameter the last one
            // read sets it.
            if (!p->given) p->value = std::strtof(initial ? initial : "", nullptr);
            p->minimum = std::strtof(minimum ? minimum : "", nullptr);
            p->maximum = std::strtof(maximum ? maximum : "", nullptr);
        } else {
            text->append(line);
            text->push_back('\n');
        }
    }
    chain->pop_back();
    return true;
}

// Compiles one stage from text that holds both stages, told apart by the VERTEX or FRAGMENT
// define, and attaches it to the pass's program, which must exist. A log is printed even on
// success, so driver warnings show.
bool compile(ShaderPass& pass, GLenum stage, const std::string& text) {
    std::string version = "#version 330\n";
    size_t body = 0;
    // GLSL wants #version before everything but blanks and comments, so a version line at the
    // start is lifted out and the defines go in behind it. Without one, 330 is used.
    if (text.rfind("#version", 0) == 0) {
        const size_t lf = text.find('\n');
        body = lf == std::string::npos ? text.size() : lf + 1;
        version = text.substr(0, body);
    }
    const char* defines = stage == GL_VERTEX_SHADER
                              ? "#define VERTEX\n#define PARAMETER_UNIFORM\n"
                              : "#define FRAGMENT\n#define PARAMETER_UNIFORM\n";
    const char* pieces[3] = {version.c_str(), defines, text.c_str() + body};
    const GLuint shader = g_gl.CreateShader(stage);
    g_gl.ShaderSource(shader, 3, pieces, nullptr);
    g_gl.CompileShader(shader);
    GLint ok = 0;
    g_gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    char log[256] = "";
    g_gl.GetShaderInfoLog(shader, sizeof log, nullptr, log);
    if (!ok || log[0])
        std::fprintf(stderr, "%s compiling %s shader in file '%s':\n%s\n", ok ? "While" : "Error",
                     stage == GL_VERTEX_SHADER ? "vertex" : "fragment", pass.shader_path.c_str(),
                     log);
    if (ok) g_gl.AttachShader(pass.program, shader);
    // An attached shader is only marked here and lives on until its program lets go of it; a
    // failed one goes at once.
    g_gl.DeleteShader(shader);
    return ok != 0;
}

// An index of -1 gives the bare name: "Prev" with -1 asks for "PrevTexture", with 3 for
// "Prev3Texture". Names the program does not use come back as -1, which the binding code tests
// for.
void texture_locations(GLuint program, const char* name, int index, ShaderInputGroup* group) {
    char base[24]; // the longest group name is "PassPrev20"
    if (index >= 0)
        std::snprintf(base, sizeof base, "%s%u", name, unsigned(index));
    else
        std::snprintf(base, sizeof base, "%s", name);
    const auto uniform = [&](const char* suffix) {
        char full[40];
        std::snprintf(full, sizeof full, "%s%s", base, suffix);
        return g_gl.GetUniformLocation(program, full);
    };
    group->texture = uniform("Texture");
    group->input_size = uniform("InputSize");
    group->texture_size = uniform("TextureSize");
    char attribute[40];
    std::snprintf(attribute, sizeof attribute, "%sTexCoord", base);
    group->tex_coord = g_gl.GetAttribLocation(program, attribute);
}

// Needs the linked program and parameter location lists already sized to the pass count. It stores
// the locations for bind_pass_inputs and raises the history depth to what this pass samples.
void pass_locations(ShaderPreset* preset, int i) {
    ShaderPass& p = preset->passes[size_t(i)];
    const GLuint program = p.program;
    g_gl.UseProgram(program);
    const GLint mvp = g_gl.GetUniformLocation(program, "MVPMatrix");
    // Uniform values stay with their program, so the matrix is set once here and not per frame. It
    // takes 0 to -1 and 1 to 1 on both axes.
    if (mvp >= 0) g_gl.UniformMatrix4fv(mvp, 1, GL_FALSE, kMvp);
    texture_locations(program, "", -1, &p.input);
    texture_locations(program, "Orig", -1, &p.orig);
    texture_locations(program, "Prev", -1, &p.prev[0]);
    for (int k = 1; k < 7; ++k)
        texture_locations(program, "Prev", k, &p.prev[k]);
    for (int k = 0; k < kShaderMaxPasses; ++k)
        texture_locations(program, "Pass", k, &p.pass[k]);
    for (int k = 0; k <= kShaderMaxPasses; ++k)
        texture_locations(program, "PassPrev", k, &p.pass_prev[k]);
    p.output_size = g_gl.GetUniformLocation(program, "OutputSize");
    p.frame_count = g_gl.GetUniformLocation(program, "FrameCount");
    p.frame_direction = g_gl.GetUniformLocation(program, "FrameDirection");
    p.lut_tex_coord = g_gl.GetAttribLocation(program, "LUTTexCoord");
    p.vertex_coord = g_gl.GetAttribLocation(program, "VertexCoord");
    for (size_t j = 0; j < preset->luts.size(); ++j)
        p.lut[j] = g_gl.GetUniformLocation(program, preset->luts[j].name.c_str());
    for (ShaderParam& param : preset->params)
        param.locations[size_t(i) - 1] = g_gl.GetUniformLocation(program, param.name.c_str());
    // Only the texture uniform counts: a pass that samples "Prev2Texture" makes the depth 3, since
    // frames 0 to 2 back must then be kept. The largest need of any pass holds for the whole
    // chain.
    for (int k = 0; k < 7; ++k)
        if (p.prev[k].texture >= 0) preset->history_depth = std::max(preset->history_depth, k + 1);
    g_gl.UseProgram(0);
}

// The minifying filter of a texture whose mipmaps are in use.
GLint mipmap_filter(GLenum filter) {
    return filter == GL_LINEAR ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST;
}

// A picture that cannot be read is reported but does not fail the preset; the texture object then
// stays without an image.
void load_lut(ShaderLut& lut, const char* preset_path) {
    g_gl.GenTextures(1, &lut.texture);
    g_gl.BindTexture(GL_TEXTURE_2D, lut.texture);
    g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(lut.wrap_mode));
    g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(lut.wrap_mode));
    g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(lut.filter));
    g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                       lut.mipmap ? mipmap_filter(lut.filter) : GLint(lut.filter));
    if (!lut.path.empty()) {
        const std::string file = sibling(preset_path, lut.path);
        int width = 0, height = 0, channels = 0;
        uint8_t* pixels = image_file_load(file.c_str(), 0, &width, &height, &channels);
        if (!pixels) {
            std::fprintf(stderr, "Unable to read PNG '%s'\n", file.c_str());
        } else {
            // One and two channels read as the grey and grey-alpha pictures they are.
            static const GLenum kFormats[5] = {0, GL_RED, GL_RG, GL_RGB, GL_RGBA};
            // The swizzle spreads red over the three colours. Alpha comes from the second channel,
            // or is 1 when there is none.
            if (channels <= 2) {
                const GLint swizzle[4] = {GL_RED, GL_RED, GL_RED,
                                          channels == 2 ? GL_GREEN : GL_ONE};
                g_gl.TexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
            }
            // Rows are tightly packed: 3 RGB pixels take 9 bytes, where the default alignment of 4
            // would step 12 and skew the picture. The default is put back for later uploads.
            g_gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
            g_gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, kFormats[channels],
                            GL_UNSIGNED_BYTE, pixels);
            g_gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
            image_file_free(pixels);
        }
    }
    if (lut.mipmap) g_gl.GenerateMipmap(GL_TEXTURE_2D);
    g_gl.BindTexture(GL_TEXTURE_2D, 0);
}

// On failure the program may already exist; it stays in the pass entry, where
// gl_shader_preset_free finds it.
bool load_pass(ShaderPreset* preset, int i, const char* preset_path, bool single_file) {
    ShaderPass& p = preset->passes[size_t(i)];
    if (p.shader_path.empty()) {
        std::fprintf(stderr, "shader%d attribute missing\n", i - 1);
        return false;
    }
    // A lone .glsl file carries its resolved path already; a path from a preset is relative to
    // that preset.
    const std::string file = single_file ? p.shader_path : sibling(preset_path, p.shader_path);
    std::string text;
    std::vector<std::string> chain;
    if (!read_shader_file(preset, file.c_str(), &text, 0, &chain) || text.empty()) {
        std::fprintf(stderr, "Couldn't read shader in file '%s'\n", file.c_str());
        return false;
    }
    p.program = g_gl.CreateProgram();
    const bool compiled =
        compile(p, GL_VERTEX_SHADER, text) && compile(p, GL_FRAGMENT_SHADER, text);
    // Linking runs even after a failed compile, so its log is printed too; the test below then
    // rejects the pass.
    g_gl.LinkProgram(p.program);
    GLint linked = 0;
    g_gl.GetProgramiv(p.program, GL_LINK_STATUS, &linked);
    char log[256] = "";
    g_gl.GetProgramInfoLog(p.program, sizeof log, nullptr, log);
    if (!linked || log[0])
        std::fprintf(stderr, "%s linking shader in file '%s':\n%s\n", linked ? "While" : "Error",
                     file.c_str(), log);
    if (!compiled || !linked) return false;
    g_gl.GenFramebuffers(1, &p.framebuffer);
    g_gl.GenTextures(1, &p.output_texture);
    return true;
}

// Remembers the arrays switched on for one draw, so exactly those can be switched off again. The
// largest case is pass 20: input, original, 7 previous frames, 19 passes, 20 counted backwards and
// 2 singles, 50 in all.
struct EnabledAttributes {
    GLint list[64]; // every group of a pass with its coordinates, and the two singles
    int count;
    void enable(GLint location, GLsizeiptr offset) {
        g_gl.VertexAttribPointer(GLuint(location), 2, GL_FLOAT, GL_FALSE, 0,
                                 reinterpret_cast<const void*>(offset));
        g_gl.EnableVertexAttribArray(GLuint(location));
        list[count++] = location;
    }
};

// Takes a texture unit only when the program samples the texture, so units are not spent on unused
// inputs. Both size uniforms get the same numbers because the picture fills its whole texture.
void bind_texture_input(const ShaderInputGroup& g, const SourceTexture& input, int* unit,
                        GLsizeiptr offset, EnabledAttributes* attributes) {
    if (g.texture >= 0) {
        g_gl.ActiveTexture(GLenum(GL_TEXTURE0 + *unit));
        g_gl.BindTexture(GL_TEXTURE_2D, input.texture);
        g_gl.Uniform1i(g.texture, *unit);
        ++*unit;
    }
    if (g.input_size >= 0) g_gl.Uniform2f(g.input_size, input.width, input.height);
    if (g.texture_size >= 0) g_gl.Uniform2f(g.texture_size, input.width, input.height);
    if (g.tex_coord >= 0) attributes->enable(g.tex_coord, offset);
}

// Valid for the source and for passes before the current one, whose sizes gl_shader_render has
// already set this frame.
SourceTexture entry(const ShaderPreset* preset, int i) {
    const ShaderPass& p = preset->passes[size_t(i)];
    return SourceTexture{p.output_texture, p.width, p.height};
}

void bind_pass_inputs(ShaderPreset* preset, int i, GLsizeiptr offset,
                      EnabledAttributes* attributes) {
    const ShaderPass& p = preset->passes[size_t(i)];
    int unit = 0;
    bind_texture_input(p.input, entry(preset, i - 1), &unit, offset, attributes);
    if (p.output_size >= 0) g_gl.Uniform2f(p.output_size, p.width, p.height);
    // A modulus of 0 means none and must not reach the division. With 60, frame 61 is passed as 1.
    if (p.frame_count >= 0)
        g_gl.Uniform1f(p.frame_count,
                       float(p.frame_count_mod ? preset->frame_count % u32(p.frame_count_mod)
                                               : preset->frame_count));
    if (p.frame_direction >= 0) g_gl.Uniform1f(p.frame_direction, 1.0f);
    if (p.lut_tex_coord >= 0) attributes->enable(p.lut_tex_coord, offset);
    if (p.vertex_coord >= 0) attributes->enable(p.vertex_coord, 0);
    bind_texture_input(p.orig, entry(preset, 0), &unit, offset, attributes);
    for (int k = 0; k < preset->history_depth; ++k) {
        // At frame 10, k = 0 reads slot 1 (frame 9) and k = 1 slot 0 (frame 8). At frame 0 the
        // unsigned subtraction wraps and gives slot 7, which is right because the ring size
        // divides 2^32.
        const SourceTexture& h =
            preset->history[(preset->frame_count - 1 - u32(k)) % kShaderHistoryRing];
        // In the first frames the older slots have no picture yet and are left unbound.
        if (h.width != 0) bind_texture_input(p.prev[k], h, &unit, offset, attributes);
    }
    for (size_t j = 0; j < preset->luts.size(); ++j) {
        if (p.lut[j] < 0) continue;
        g_gl.ActiveTexture(GLenum(GL_TEXTURE0 + unit));
        g_gl.BindTexture(GL_TEXTURE_2D, preset->luts[j].texture);
        g_gl.Uniform1i(p.lut[j], unit++);
    }
    for (int j = 1; j < i; ++j)
        bind_texture_input(p.pass[j], entry(preset, j), &unit, offset, attributes);
    // Counts back from the current pass: for pass 3, "PassPrev1" is the output of pass 2 and
    // "PassPrev3" the source picture.
    for (int j = 0; j < i; ++j)
        bind_texture_input(p.pass_prev[i - j], entry(preset, j), &unit, offset, attributes);
    for (const ShaderParam& param : preset->params)
        if (param.locations[size_t(i) - 1] >= 0)
            g_gl.Uniform1f(param.locations[size_t(i) - 1], param.value);
    // The texture calls in gl_shader_render act on the active unit and expect it to be unit 0.
    g_gl.ActiveTexture(GL_TEXTURE0);
}

// Source scaling multiplies the previous entry's size, viewport scaling the target rectangle's,
// and an absolute scale is the size itself: 256 at 2 gives 512, a 1920 rectangle at 0.5 gives 960.
// Without a type, the last pass fills the rectangle whatever its scale, and others scale the
// previous size.
int pass_size(u8 type, float scale, int previous, int rect, bool last) {
    double size = 0;
    switch (type) {
    case kScaleSource: size = double(previous) * scale; break;
    case kScaleViewport: size = double(rect) * scale; break;
    case kScaleAbsolute: size = scale; break;
    default: size = last ? rect : double(previous) * scale; break;
    }
    // A pass needs at least one pixel to draw into, and no more than its record holds.
    return std::clamp(int(size), 1, 65535);
}

} // namespace

// Ignores case; every other word gives clamp to border, the same mode a pass or lookup texture
// starts with.
GLenum gl_shader_parse_wrap(const char* text) {
    if (text_equal_nocase(text, "repeat")) return GL_REPEAT;
    // The core profile has no legacy clamp; clamping to the edge is what it meant.
    if (text_equal_nocase(text, "clamp_to_edge") || text_equal_nocase(text, "clamp"))
        return GL_CLAMP_TO_EDGE;
    return GL_CLAMP_TO_BORDER;
}

// Expects a zeroed preset, since success is read from the pass count. Lines are cut up in place
// inside the file buffer, which is why the list values may be written to. Malformed lines and
// unknown keys are reported and skipped; a wrong first key or a pass count outside 1 to 20 fails.
bool gl_shader_preset_parse(ShaderPreset* preset, const char* path) {
    HeapText file(text_read_file(path, nullptr));
    if (!file.text) return false;
    char* cursor = file.text;
    bool first = true, textures_seen = false;
    for (int number = 1; char* line = text_next_line(&cursor); ++number) {
        if (!*line) continue;
        char* raw = text_split_key_value(line);
        if (!raw) {
            std::fprintf(stderr, "%s:%d: Expecting key=value\n", path, number);
            continue;
        }
        const char* value = unquote(raw);
        // The count has to come first because indexed keys are checked against the pass entries it
        // creates.
        if (first) {
            first = false;
            if (std::strcmp(line, "shaders") != 0) {
                std::fprintf(stderr, "%s:%d: Expecting 'shaders'\n", path, number);
                return false;
            }
            const long count = std::strtol(value, nullptr, 10);
            if (count < 1 || count > kShaderMaxPasses) return false;
            alloc_passes(preset, int(count));
            continue;
        }
        // Pass keys are tried before textures and parameters, so a name such as "scale0" belongs
        // to the pass whenever that pass exists.
        if (indexed_pass_key(preset, line, value)) continue;
        if (!std::strcmp(line, "textures") && !textures_seen) {
            textures_seen = true;
            add_luts(preset, const_cast<char*>(value));
        } else if (!std::strcmp(line, "parameters")) {
            add_params(preset, const_cast<char*>(value));
        } else if (lut_key(preset, line, value)) {
        } else if (ShaderParam* p = find_param(preset, line)) {
            // Only names from an earlier "parameters" line are known here, as the shaders have not
            // been read yet. The mark stops their defaults from replacing this value.
            p->value = std::strtof(value, nullptr);
            p->given = true;
        } else {
            std::fprintf(stderr, "%s:%d: Unknown key '%s'\n", path, number, line);
        }
    }
    return preset->pass_count > 0;
}

// Starts at depth 0 with an empty chain, as load_pass does.
bool gl_shader_read_parameters(ShaderPreset* preset, const char* path, std::string* text) {
    std::vector<std::string> chain;
    return read_shader_file(preset, path, text, 0, &chain);
}

ShaderPreset* gl_shader_preset_load(const char* path) {
    std::string resolved = path;
    // Paths under this prefix are tried beside the executable first, so they work from another
    // working directory. If the file is not there, or the executable's path does not fit the
    // buffer, the path is used as given.
    if (text_skip_prefix(path, "assets/shaders/")) {
        char exe[4096];
        const size_t n = platform_executable_path(exe, sizeof exe);
        if (n > 0 && n < sizeof exe) {
            const std::string joined = sibling(exe, path);
            if (file_exists(joined.c_str())) resolved = joined;
        }
    }
    std::unique_ptr<ShaderPreset> preset(new ShaderPreset{});
    const bool single_file = ends_with(resolved.c_str(), ".glsl");
    if (single_file) {
        alloc_passes(preset.get(), 1);
        preset->passes[1].shader_path = resolved;
    } else if (!gl_shader_preset_parse(preset.get(), resolved.c_str())) {
        std::fprintf(stderr, "Unable to read file '%s'\n", resolved.c_str());
        // No GL object exists yet, so the plain delete by unique_ptr is enough here. Once
        // load_pass has run, gl_shader_preset_free has to do it.
        return nullptr;
    }
    for (int i = 1; i <= preset->pass_count; ++i) {
        if (!load_pass(preset.get(), i, resolved.c_str(), single_file)) {
            gl_shader_preset_free(preset.release());
            return nullptr;
        }
    }
    for (ShaderLut& lut : preset->luts)
        load_lut(lut, resolved.c_str());
    // The parameter list is complete only after every pass has been read. Values are then held to
    // their range (3 in a range of 0 to 2 becomes 2), and each gets a location per pass, which
    // pass_locations fills next.
    for (ShaderParam& p : preset->params) {
        p.value = p.value < p.minimum ? p.minimum : std::min(p.value, p.maximum);
        p.locations.assign(size_t(preset->pass_count), -1);
    }
    for (int i = 1; i <= preset->pass_count; ++i)
        pass_locations(preset.get(), i);
    // Puts the spare textures where the first frames will hand them out: with depth 3 they sit in
    // slots 7, 6 and 5, and frame 0 gives out slot 5. Their width stays 0, so they are not sampled
    // as previous frames.
    for (int k = 0; k < preset->history_depth; ++k)
        g_gl.GenTextures(1, &preset->history[kShaderHistoryRing - 1 - k].texture);
    g_gl.GenBuffers(1, &preset->vertex_buffer);
    g_gl.BindBuffer(GL_ARRAY_BUFFER, preset->vertex_buffer);
    g_gl.BufferData(GL_ARRAY_BUFFER, sizeof kQuad, kQuad, GL_STATIC_DRAW);
    g_gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    return preset.release();
}

// Accepts a partly loaded preset, because objects that were never made have the name 0 and are
// skipped. The GL context must be current.
void gl_shader_preset_free(ShaderPreset* preset) {
    if (!preset) return;
    // Entry 0 is left out because its texture belongs to the caller.
    for (size_t i = 1; i < preset->passes.size(); ++i) {
        ShaderPass& p = preset->passes[i];
        if (p.program) g_gl.DeleteProgram(p.program);
        if (p.framebuffer) g_gl.DeleteFramebuffers(1, &p.framebuffer);
        if (p.output_texture) g_gl.DeleteTextures(1, &p.output_texture);
    }
    for (ShaderLut& lut : preset->luts)
        if (lut.texture) g_gl.DeleteTextures(1, &lut.texture);
    for (SourceTexture& h : preset->history)
        if (h.texture) g_gl.DeleteTextures(1, &h.texture);
    if (preset->vertex_buffer) g_gl.DeleteBuffers(1, &preset->vertex_buffer);
    delete preset;
}

// Sizes are worked out anew on each call, so the rectangle may change between frames. The caller's
// framebuffer is bound again at the end, but the viewport stays at the rectangle. With history in
// use, texture ownership rotates: the caller owns whichever texture the record names after the
// call.
void gl_shader_render(ShaderPreset* preset, SourceTexture* source, int x, int y, int width,
                      int height) {
    ShaderPass& input = preset->passes[0];
    input.output_texture = source->texture;
    input.width = source->width;
    input.height = source->height;
    GLint target = 0;
    // Read before the loop, since the passes before the last bind framebuffers of their own.
    g_gl.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
    g_gl.BindBuffer(GL_ARRAY_BUFFER, preset->vertex_buffer);
    const int n = preset->pass_count;
    for (int i = 1; i <= n; ++i) {
        ShaderPass& p = preset->passes[size_t(i)];
        const ShaderPass& previous = preset->passes[size_t(i) - 1];
        const bool last = i == n;
        // For the last pass this size only reaches the "OutputSize" uniform; the drawing covers
        // the given rectangle.
        p.width = u16(pass_size(p.scale_type_x, p.scale_x, previous.width, width, last));
        p.height = u16(pass_size(p.scale_type_y, p.scale_y, previous.height, height, last));
        if (last) {
            g_gl.BindFramebuffer(GL_FRAMEBUFFER, GLuint(target));
            g_gl.Viewport(x, y, width, height);
        } else {
            // The storage is specified again every frame to follow the size. When both flags are
            // set, sRGB wins over float.
            g_gl.BindTexture(GL_TEXTURE_2D, p.output_texture);
            if (p.srgb_framebuffer)
                g_gl.TexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, p.width, p.height, 0, GL_RGBA,
                                GL_UNSIGNED_BYTE, nullptr);
            else if (p.float_framebuffer)
                g_gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, p.width, p.height, 0, GL_RGBA,
                                GL_FLOAT, nullptr);
            else
                g_gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, p.width, p.height, 0, GL_RGBA,
                                GL_UNSIGNED_BYTE, nullptr);
            // Makes GL encode the linear shader output as it is written to the sRGB texture. It is
            // switched off after the draw so that the next pass is not affected.
            if (p.srgb_framebuffer) g_gl.Enable(GL_FRAMEBUFFER_SRGB);
            g_gl.Viewport(0, 0, p.width, p.height);
            g_gl.BindFramebuffer(GL_FRAMEBUFFER, p.framebuffer);
            g_gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                      p.output_texture, 0);
        }
        // The pass's own setting comes first; the user's linear filtering option applies only to
        // the last pass without one.
        const GLenum filter = p.filter                           ? p.filter
                              : last && g_config.LinearFiltering ? GL_LINEAR
                                                                 : GL_NEAREST;
        g_gl.BindTexture(GL_TEXTURE_2D, previous.output_texture);
        // Filter and wrap mode belong to the texture, not to the pass. A later pass that reads
        // this output by "Pass" or "PassPrev" therefore sees what its direct reader set here.
        g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(filter));
        g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                           p.mipmap_input ? mipmap_filter(filter) : GLint(filter));
        if (p.mipmap_input) g_gl.GenerateMipmap(GL_TEXTURE_2D);
        g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(p.wrap_mode));
        g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(p.wrap_mode));
        g_gl.UseProgram(p.program);
        EnabledAttributes attributes{};
        // Only the final draw flips the picture; the passes between keep its orientation.
        bind_pass_inputs(preset, i, last ? kFlippedTexCoords : 0, &attributes);
        g_gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        // Attribute locations differ between programs, so an array left on could feed the next
        // draw by mistake.
        for (int a = 0; a < attributes.count; ++a)
            g_gl.DisableVertexAttribArray(GLuint(attributes.list[a]));
        if (p.srgb_framebuffer) g_gl.Disable(GL_FRAMEBUFFER_SRGB);
    }
    g_gl.BindFramebuffer(GL_FRAMEBUFFER, GLuint(target));
    g_gl.UseProgram(0);
    g_gl.BindTexture(GL_TEXTURE_2D, 0);
    g_gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    // Keeps this frame's texture and gives the caller the one no longer needed. At frame 10 with
    // depth 3, the source goes into slot 2 and slot 7 is handed out, leaving frames 8 to 10 for
    // the next draw.
    if (preset->history_depth > 0) {
        const u32 fc = preset->frame_count;
        preset->history[fc % kShaderHistoryRing] = *source;
        SourceTexture& oldest =
            preset->history[(fc - u32(preset->history_depth)) % kShaderHistoryRing];
        *source = oldest;
        // The slot gives up its texture, so neither the ring nor gl_shader_preset_free uses it
        // while the caller has it.
        oldest = SourceTexture{};
    }
    // Advances last, because both the uniforms and the ring slots of this frame use the old count.
    ++preset->frame_count;
}
