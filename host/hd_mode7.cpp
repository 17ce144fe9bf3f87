/*
 * Draws a captured frame at a multiple of its native resolution into an OpenGL texture.
 * hdgpu_compose picks a size within the byte budget and binds the result target; hdgpu_resolve
 * draws there directly, or through a larger supersampled target; hdgpu_render_planes packs the
 * capture into integer textures and runs the shaders. The draw framebuffer bound by the caller is
 * how a target passes down these levels, so each level saves the GL state and puts it back. VRAM
 * snapshots and tilemaps stay cached between frames. A false return leaves the caller to show the
 * picture another way.
 */
#include "host/hd_mode7.h"

#include "chips/ppu_mode7_capture.h"
#include "host/hd_mode7_programs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// These numbers serve both as texture units and as indices into the compositor's texture array.
constexpr int kMetadataUnit = 3, kPictureUnit = 4, kTilemapUnit = 5, kAffineUnit = 6;
constexpr int kCoordinateUnit = 8;
// The position in this list is the unit number, so it must agree with the constants above and with
// the literal units 0, 1, 2, 3 and 7 that hdgpu_render_planes uploads to.
constexpr const char* kSamplerNames[kHdUnits] = {
    "native_plane", "object_plane", "palette_plane", "metadata",        "picture",
    "tilemaps",     "affine_plane", "overlay_plane", "coordinate_plane"};
constexpr int kMetadataWords = 24;

bool array_unit(int unit) { return unit == kPictureUnit || unit == kTilemapUnit; }

bool fitted(u8 kind) { return kind == MODE7_KIND_AFFINE || kind == MODE7_KIND_PERSPECTIVE; }

// A kind-3 line whose per-pixel steps reach 65536 overflows the fixed-point coordinates.
bool coordinates_fit(const Mode7CaptureLine& l) {
    if (l.kind == MODE7_KIND_PERSPECTIVE) return true;
    if (l.kind != MODE7_KIND_AFFINE) return false;
    // Entries 2 and 3 are tested at the base and again after the whole change has been added. The
    // negated comparison makes a NaN fail as well.
    for (int i = 2; i < 4; ++i)
        if (!(std::fabs(l.affine_base[i]) < 65536 &&
              std::fabs(l.affine_base[i] + l.affine_change[i]) < 65536))
            return false;
    return true;
}

// Errors other code left pending are not the compositor's: they are read and dropped.
void drop_pending_errors() {
    // The cap of 32 ends the loop even where GetError keeps reporting errors, as it can without a
    // usable context.
    for (int i = 0; i < 32 && g_gl.GetError() != GL_NO_ERROR; ++i) {
    }
}

// Integer textures are incomplete under linear filtering, and the default minifying filter expects
// mipmaps that are not created here. Without these two settings the shaders could not read the
// planes.
void set_nearest(GLenum target) {
    g_gl.TexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    g_gl.TexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

// Binds the sampler names of a program to their units once; the values stay with it.
void bind_samplers(GLuint program) {
    g_gl.UseProgram(program);
    for (int unit = 0; unit < kHdUnits; ++unit) {
        const GLint location = g_gl.GetUniformLocation(program, kSamplerNames[unit]);
        // A location of -1 means the linked program does not use that name, which is normal
        // because the programs share one list of samplers.
        if (location >= 0) g_gl.Uniform1i(location, unit);
    }
}

void log_compose(HdCompositor* c, bool visible, u32 k, const Mode7CaptureView& view, u32 w, u32 h) {
    const int mode = visible ? 1 : 0;
    // One line is printed per change of mode, scale or size rather than per frame. hdgpu_create
    // sets logged_mode to -1, which matches neither mode, so the first successful frame is logged.
    if (c->logged_mode == mode && c->logged_scale == k && c->logged_width == w &&
        c->logged_height == h)
        return;
    c->logged_mode = mode;
    c->logged_scale = k;
    c->logged_width = w;
    c->logged_height = h;
    std::fprintf(stderr, "[snes-hd] mode=%s requested=%ux raster=%ux%u target=%ux%u bytes=%llu\n",
                 visible ? "visible-samples" : "full-target", k, k * view.width, k * view.lines, w,
                 h, static_cast<unsigned long long>(u64(w) * h * 4));
}

// A colour texture of that size behind a framebuffer, re-specified when the size changed.
bool colour_target(GLuint* texture, GLuint* framebuffer, u32* width, u32* height, u32 w, u32 h) {
    // Leaves the framebuffer bound for drawing on success, and the callers depend on that: what
    // they call next draws into whatever is bound. The texture also stays bound on the active
    // unit, so the caller must have saved the state first.
    if (!*texture) g_gl.GenTextures(1, texture);
    if (!*framebuffer) g_gl.GenFramebuffers(1, framebuffer);
    g_gl.BindTexture(GL_TEXTURE_2D, *texture);
    if (*width != w || *height != h) {
        g_gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(w), GLsizei(h), 0, GL_RGBA,
                        GL_UNSIGNED_BYTE, nullptr);
        set_nearest(GL_TEXTURE_2D);
        g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        *width = w;
        *height = h;
    }
    g_gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, *framebuffer);
    g_gl.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, *texture,
                              0);
    return g_gl.CheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE &&
           g_gl.GetError() == GL_NO_ERROR;
}

// Clears the caller's settings that could clip, blend or convert the shader's output. With
// GL_FRAMEBUFFER_SRGB left on, for instance, colours written to an sRGB target would be
// re-encoded. The state must be saved before this runs.
void plain_raster_state() {
    g_gl.Disable(GL_SCISSOR_TEST);
    g_gl.Disable(GL_BLEND);
    g_gl.Disable(GL_DEPTH_TEST);
    g_gl.Disable(GL_CULL_FACE);
    g_gl.Disable(GL_FRAMEBUFFER_SRGB);
    g_gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// The cache places of this frame's VRAM snapshots and title tilemaps: content already
// resident is found by hash and compared whole; new content takes a place this frame does
// not use.  A refusal leaves no place claiming content that was never uploaded.
struct Placement {
    // Both arrays are indexed by the position in the capture and give the texture layer that holds
    // the content. The two lists name the layers filled for this frame, which still need an
    // upload.
    int vram[kMode7MaxSnapshots];
    int tilemap[kHdTilemapSlots];
    std::vector<int> new_vram, new_tilemaps;
};

bool place(HdCompositor* c, const Mode7CaptureView& view, Placement* p) {
    for (u32 i = 0; i < view.snapshot_count; ++i) {
        const Mode7VramSnapshot* snap = view.snapshot[i];
        int found = -1, free_layer = -1;
        for (u32 l = 0; l < c->layers && found < 0; ++l) {
            HdVramLayer& layer = c->vram[l];
            // The hash is a cheap filter and the full comparison decides, so two snapshots with
            // equal hashes cannot be mistaken for each other. A layer with no words is empty and
            // cannot match.
            if (!layer.words.empty() && layer.hash == snap->hash &&
                std::memcmp(layer.words.data(), snap->words, sizeof snap->words) == 0)
                found = int(l);
            else if (free_layer < 0 && layer.used != c->frame)
                free_layer = int(l);
        }
        // The free layer is the first one this frame has not claimed, not the oldest. It may hold
        // content that a later snapshot of the same frame needs; that snapshot then finds no match
        // and is uploaded again into another layer.
        if (found < 0) {
            if (free_layer < 0) return false;
            HdVramLayer& layer = c->vram[free_layer];
            layer.words.assign(snap->words, snap->words + 32768);
            layer.hash = snap->hash;
            p->new_vram.push_back(free_layer);
            found = free_layer;
        }
        // Marking the layer with the frame number protects it from the remaining snapshots of this
        // frame. This works because hdgpu_render_planes advances the number before it calls place.
        c->vram[found].used = c->frame;
        p->vram[i] = found;
    }
    for (u32 i = 0; i < view.tilemap_count; ++i) {
        // The snapshot count is checked against the layers before this call, but the tilemap count
        // is checked here, so a refusal can come after some places have already been filled.
        if (i >= u32(kHdTilemapSlots)) return false;
        const Mode7TilemapPlane* plane = view.tilemap[i];
        const size_t cells = size_t(plane->width) * plane->height;
        int found = -1, free_slot = -1;
        for (int s = 0; s < kHdTilemapSlots && found < 0; ++s) {
            HdTilemapSlot& slot = c->tilemap[s];
            // Key, size and contents must all agree: planes with the same cell count but another
            // width would otherwise pass the byte comparison.
            if (slot.key == plane->key && slot.width == plane->width &&
                slot.height == plane->height && slot.cells.size() == cells &&
                std::memcmp(slot.cells.data(), plane->cells, cells) == 0)
                found = s;
            else if (free_slot < 0 && slot.used != c->frame)
                free_slot = s;
        }
        if (found < 0) {
            if (free_slot < 0) return false;
            HdTilemapSlot& slot = c->tilemap[free_slot];
            slot.key = plane->key;
            slot.width = plane->width;
            slot.height = plane->height;
            slot.cells.assign(plane->cells, plane->cells + cells);
            p->new_tilemaps.push_back(free_slot);
            found = free_slot;
        }
        c->tilemap[found].used = c->frame;
        p->tilemap[i] = found;
    }
    return true;
}

// Needed because place stores the CPU copy before the texture is written. Kept after a refusal,
// that copy would match in the next frame and its upload would be skipped. Places that were merely
// matched stay cached.
void forget_new(HdCompositor* c, const Placement& p) {
    for (int l : p.new_vram)
        c->vram[l] = HdVramLayer{};
    for (int s : p.new_tilemaps)
        c->tilemap[s] = HdTilemapSlot{};
}

bool stage_rows(HdCompositor* c, const Mode7CaptureView& view) {
    if (c->staged_width == view.width && c->staged_lines == view.lines) return true;
    const size_t pixels = size_t(view.width) * view.lines;
    try {
        // The new buffers are all allocated before the first swap, and swapping does not throw. If
        // memory runs out, the old buffers and the staged size still belong together.
        std::vector<u32> native(pixels), overlay(pixels);
        std::vector<u16> object(pixels * 4), palette(size_t(256) * view.lines);
        std::vector<i32> metadata(size_t(kMetadataWords) * view.lines);
        c->native.swap(native);
        c->overlay.swap(overlay);
        c->object.swap(object);
        c->palette.swap(palette);
        c->metadata.swap(metadata);
    } catch (const std::bad_alloc&) {
        return false;
    }
    c->staged_width = view.width;
    c->staged_lines = view.lines;
    return true;
}

// Packs one raster line into the staging arrays. stage_rows must have sized them and place must
// have chosen the layers; the snapshot and tilemap indices are used unchecked here because
// hdgpu_render_planes has tested them.
void fill_line(HdCompositor* c, const Mode7CaptureView& view, const Placement& p, u32 y,
               bool coordinates, const u32* picture, int picture_pitch, const u32* overlay,
               int overlay_pitch) {
    const Mode7CaptureLine& line = view.line[y];
    const u32 w = view.width;
    const u8* pic = reinterpret_cast<const u8*>(picture);
    const u8* ovl = reinterpret_cast<const u8*>(overlay);
    // A picture passed by the caller replaces the captured pixels, and the overlay below works the
    // same way. Pitches count bytes, hence the byte pointers; the staged rows are tightly packed.
    std::memcpy(&c->native[size_t(y) * w],
                picture ? reinterpret_cast<const u32*>(pic + size_t(picture_pitch) * y)
                        : line.pixels,
                size_t(w) * 4);
    std::memcpy(&c->overlay[size_t(y) * w],
                overlay ? reinterpret_cast<const u32*>(ovl + size_t(overlay_pitch) * y)
                        : line.overlay,
                size_t(w) * 4);
    std::memcpy(&c->palette[size_t(y) * 256], line.cgram, sizeof line.cgram);
    // Four 16-bit values per pixel form one RGBA16UI texel, so this order is what the shader sees
    // as red, green, blue and alpha.
    u16* object = &c->object[size_t(y) * w * 4];
    for (u32 x = 0; x < w; ++x) {
        object[4 * x] = line.obj_code[x];
        object[4 * x + 1] = line.obj_colour[x];
        object[4 * x + 2] = line.coverage[x];
        object[4 * x + 3] = line.native_only[x];
    }
    const bool mode7 = line.kind != MODE7_KIND_PICTURE;
    // The capture numbers tilemaps from 1 and uses 0 for none. A line with tilemap 2 reads
    // p.tilemap[1]; if that is slot 0, the metadata stores 1, so that 0 again means none.
    const int slot = line.tilemap > 0 ? p.tilemap[line.tilemap - 1] : -1;
    const Mode7TilemapPlane* plane = slot >= 0 ? view.tilemap[line.tilemap - 1] : nullptr;
    // The order is a contract with the shaders, which receive four values per texel. Texel 1 is
    // x0, y0, a, c and texel 2 begins with b and d, so the matrix is not stored in alphabetical
    // order. The coordinate flag is entry 19, the alpha of texel 4. A new value has to go into the
    // spare last entry or widen kMetadataWords.
    const i32 meta[kMetadataWords] = {line.kind,
                                      mode7 ? p.vram[line.snapshot] : 0,
                                      line.m7sel,
                                      line.brightness,
                                      line.x0,
                                      line.y0,
                                      line.a,
                                      line.c,
                                      line.b,
                                      line.d,
                                      line.column0,
                                      line.first_column,
                                      line.end_column,
                                      line.fixed_colour,
                                      line.cgwsel,
                                      line.cgadsub,
                                      slot + 1,
                                      plane ? i32(plane->width) : 0,
                                      plane ? i32(plane->height) : 0,
                                      coordinates && coordinates_fit(line) ? 1 : 0,
                                      line.tilemap_x,
                                      line.tilemap_y,
                                      line.mode_flags,
                                      0};
    std::memcpy(&c->metadata[size_t(y) * kMetadataWords], meta, sizeof meta);
}

// Output row i shows raster row R of the r x h raster; its line's fitted transform at the
// fraction of the line that row falls on.
bool fill_samples(HdCompositor* c, const Mode7Capture* capture, u32 h, u32 r, u32 rows, u32 s) {
    try {
        // Rows without a usable sample keep these zeros. Eight words per row hold four doubles.
        c->samples.assign(size_t(rows) * 8, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (u32 i = 0; i < rows; ++i) {
        const u64 q = i / s;
        const u64 raster = i % s + u64(s) * (u64(h) * (2 * q + 1) * (r / s) / (2 * u64(rows / s)));
        const u32 line = u32(std::min<u64>(raster / r, h - 1));
        Mode7Sample sample{};
        if (!(ppu_mode7_capture_sample(capture, line, double(raster % r) / r, &sample) & 1))
            continue;
        // The doubles travel as raw bits, two 32-bit words each, because OpenGL has no texture
        // format for doubles. One row fills the two RGBA32UI texels that hdgpu_render_planes
        // uploads.
        const double values[4] = {sample.x, sample.y, sample.step_x, sample.step_y};
        std::memcpy(&c->samples[size_t(i) * 8], values, sizeof values);
    }
    return true;
}

} // namespace

// Records the state that the compositor changes. Code here that starts to touch further state must
// add it both to this function and to hdgpu_restore_gl_state. The calls nest, so each level needs
// its own HdGlState.
void hdgpu_save_gl_state(HdGlState* s) {
    g_gl.GetIntegerv(GL_CURRENT_PROGRAM, &s->program);
    g_gl.GetIntegerv(GL_VERTEX_ARRAY_BINDING, &s->vertex_array);
    g_gl.GetIntegerv(GL_ACTIVE_TEXTURE, &s->active_texture);
    g_gl.GetIntegerv(GL_VIEWPORT, s->viewport);
    g_gl.GetIntegerv(GL_SCISSOR_BOX, s->scissor);
    g_gl.GetBooleanv(GL_COLOR_WRITEMASK, s->colour_mask);
    g_gl.GetIntegerv(GL_UNPACK_ALIGNMENT, &s->unpack_alignment);
    g_gl.GetIntegerv(GL_UNPACK_ROW_LENGTH, &s->unpack_row_length);
    g_gl.GetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &s->unpack_buffer);
    g_gl.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &s->draw_framebuffer);
    s->blend = g_gl.IsEnabled(GL_BLEND);
    s->depth_test = g_gl.IsEnabled(GL_DEPTH_TEST);
    s->cull_face = g_gl.IsEnabled(GL_CULL_FACE);
    s->scissor_test = g_gl.IsEnabled(GL_SCISSOR_TEST);
    s->srgb = g_gl.IsEnabled(GL_FRAMEBUFFER_SRGB);
    // Texture bindings can only be queried for the active unit, so the loop has to move it. The
    // caller's unit was read above, before the loop, and is set again afterwards.
    for (int unit = 0; unit < kHdUnits; ++unit) {
        g_gl.ActiveTexture(GLenum(GL_TEXTURE0 + unit));
        g_gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &s->texture_2d[unit]);
        g_gl.GetIntegerv(GL_TEXTURE_BINDING_2D_ARRAY, &s->texture_2d_array[unit]);
    }
    g_gl.ActiveTexture(GLenum(s->active_texture));
}

void hdgpu_restore_gl_state(const HdGlState& s) {
    for (int unit = 0; unit < kHdUnits; ++unit) {
        g_gl.ActiveTexture(GLenum(GL_TEXTURE0 + unit));
        g_gl.BindTexture(GL_TEXTURE_2D, GLuint(s.texture_2d[unit]));
        g_gl.BindTexture(GL_TEXTURE_2D_ARRAY, GLuint(s.texture_2d_array[unit]));
    }
    // Comes after the loop, which leaves the last unit active.
    g_gl.ActiveTexture(GLenum(s.active_texture));
    g_gl.UseProgram(GLuint(s.program));
    g_gl.BindVertexArray(GLuint(s.vertex_array));
    g_gl.Viewport(s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]);
    g_gl.Scissor(s.scissor[0], s.scissor[1], s.scissor[2], s.scissor[3]);
    g_gl.ColorMask(s.colour_mask[0], s.colour_mask[1], s.colour_mask[2], s.colour_mask[3]);
    g_gl.PixelStorei(GL_UNPACK_ALIGNMENT, s.unpack_alignment);
    g_gl.PixelStorei(GL_UNPACK_ROW_LENGTH, s.unpack_row_length);
    g_gl.BindBuffer(GL_PIXEL_UNPACK_BUFFER, GLuint(s.unpack_buffer));
    g_gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(s.draw_framebuffer));
    const auto enable = [](GLenum cap, GLboolean on) { on ? g_gl.Enable(cap) : g_gl.Disable(cap); };
    enable(GL_BLEND, s.blend);
    enable(GL_DEPTH_TEST, s.depth_test);
    enable(GL_CULL_FACE, s.cull_face);
    enable(GL_SCISSOR_TEST, s.scissor_test);
    enable(GL_FRAMEBUFFER_SRGB, s.srgb);
}

GLuint hdgpu_compile_shader(GLenum stage, const char* source, bool affine) {
    const char* version = stage == GL_VERTEX_SHADER ? ""
                          : affine                  ? "#version 400 core\n#define HD_AFFINE 1\n"
                                                    : "#version 330 core\n";
    // GLSL wants the version line before other code, so the prefix comes first and the affine
    // helpers follow it. Vertex sources get no prefix and must carry their own version line. The
    // null length array below means that the pieces end at their terminators.
    const char* pieces[3] = {version, affine ? kHdAffineHelpers : "", source};
    const GLuint shader = g_gl.CreateShader(stage);
    g_gl.ShaderSource(shader, 3, pieces, nullptr);
    g_gl.CompileShader(shader);
    char log[2048];
    if (gl_api_built(shader, false, log, sizeof log)) return shader;
    std::fprintf(stderr, "SNES HD GPU shader: %s\n", log);
    g_gl.DeleteShader(shader);
    return 0;
}

// The affine flag reaches the fragment shader alone. One fragment source can thus be built twice,
// as hdgpu_create does with kHdRegisterSource, with HD_AFFINE defined in one of the builds.
GLuint hdgpu_build_program(const char* fragment_source, bool affine) {
    const GLuint vertex = hdgpu_compile_shader(GL_VERTEX_SHADER, kHdVertexSource, false);
    const GLuint fragment = hdgpu_compile_shader(GL_FRAGMENT_SHADER, fragment_source, affine);
    if (!vertex || !fragment) {
        if (vertex) g_gl.DeleteShader(vertex);
        if (fragment) g_gl.DeleteShader(fragment);
        return 0;
    }
    const GLuint program = gl_api_link(vertex, fragment);
    // The shaders are no longer needed once linking has been tried; GL delays the deletion of a
    // shader while it is attached to a program.
    g_gl.DeleteShader(vertex);
    g_gl.DeleteShader(fragment);
    char log[2048];
    if (gl_api_built(program, true, log, sizeof log)) return program;
    std::fprintf(stderr, "SNES HD GPU %s program link: %s\n", affine ? "affine" : "register", log);
    g_gl.DeleteProgram(program);
    return 0;
}

// Storage is created again only when the size changes; otherwise the texels are overwritten in
// place. The internal format takes effect only on creation, so a unit must keep the same format.
// Units 4 and 5 are array textures and cannot go through here. Null data reserves storage without
// filling it, and the unit is left active.
void hdgpu_upload_texture(HdCompositor* c, int unit, GLint internal_format, u32 width, u32 height,
                          GLenum format, GLenum type, const void* data) {
    hdgpu_bind_texture(c, unit);
    if (c->texture_width[unit] == width && c->texture_height[unit] == height) {
        g_gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(width), GLsizei(height), format, type,
                           data);
    } else {
        g_gl.TexImage2D(GL_TEXTURE_2D, 0, internal_format, GLsizei(width), GLsizei(height), 0,
                        format, type, data);
        c->texture_width[unit] = width;
        c->texture_height[unit] = height;
    }
}

void hdgpu_bind_texture(HdCompositor* c, int unit) {
    g_gl.ActiveTexture(GLenum(GL_TEXTURE0 + unit));
    g_gl.BindTexture(array_unit(unit) ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_2D, c->texture[unit]);
}

HdCompositor* hdgpu_create() {
    // An unset entry point means that the GL functions have not been loaded, so nothing else may
    // be called.
    if (!g_gl.GetString) return nullptr;
    GLint max_texture = 0, max_layers = 0, units = 0;
    g_gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &max_texture);
    g_gl.GetIntegerv(GL_MAX_ARRAY_TEXTURE_LAYERS, &max_layers);
    g_gl.GetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    // The tilemap array below is 1024 texels wide, so a smaller texture limit could not hold it.
    if (max_texture < 1024 || max_layers < 16 || units < kHdUnits) return nullptr;
    HdCompositor* c = new (std::nothrow) HdCompositor{};
    if (!c) return nullptr;
    c->max_texture = max_texture;
    c->layers = std::min<u32>(u32(max_layers), kHdMaxLayers);
    c->logged_mode = -1;
    HdGlState state;
    hdgpu_save_gl_state(&state);
    drop_pending_errors();
    c->register_program = hdgpu_build_program(kHdRegisterSource, false);
    // Without the register program there is nothing to fall back on, so creation fails.
    // hdgpu_destroy copes with the half-built object because names still at zero are skipped.
    if (!c->register_program) {
        hdgpu_restore_gl_state(state);
        hdgpu_destroy(c);
        return nullptr;
    }
    bind_samplers(c->register_program);
    // The affine programs are optional. If the version is too low or a build fails, their names
    // stay zero: captures with fitted lines are then refused, while other captures still draw.
    if (gl_api_parse_version(reinterpret_cast<const char*>(g_gl.GetString(GL_VERSION))) >= 40) {
        c->affine_program = hdgpu_build_program(kHdRegisterSource, true);
        c->coordinate_program = hdgpu_build_program(kHdCoordinateSource, true);
        for (GLuint program : {c->affine_program, c->coordinate_program})
            if (program) bind_samplers(program);
        g_gl.GenFramebuffers(1, &c->coordinate_framebuffer);
    }
    g_gl.GenTextures(kHdUnits, c->texture);
    g_gl.GenVertexArrays(1, &c->vertex_array);
    for (int unit = 0; unit < kHdUnits; ++unit) {
        hdgpu_bind_texture(c, unit);
        set_nearest(array_unit(unit) ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_2D);
    }
    // With an unpack buffer bound, the null pointers below would mean offset 0 in that buffer
    // instead of storage without contents.
    g_gl.BindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    hdgpu_bind_texture(c, kPictureUnit);
    // One layer holds one VRAM snapshot: 256 * 128 is 32768 words of 16 bits, the count that place
    // copies.
    g_gl.TexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_R16UI, 256, 128, GLsizei(c->layers), 0,
                    GL_RED_INTEGER, GL_UNSIGNED_SHORT, nullptr);
    hdgpu_bind_texture(c, kTilemapUnit);
    g_gl.TexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_R8UI, 1024, 512, kHdTilemapSlots, 0, GL_RED_INTEGER,
                    GL_UNSIGNED_BYTE, nullptr);
    // Pending errors were dropped at the start, so an error here comes from the setup, such as
    // storage that could not be allocated.
    const GLenum error = g_gl.GetError();
    hdgpu_restore_gl_state(state);
    if (error != GL_NO_ERROR) {
        hdgpu_destroy(c);
        return nullptr;
    }
    std::fprintf(stderr, "SNES HD GPU available: %s, max texture%u, source layers%u\n",
                 reinterpret_cast<const char*>(g_gl.GetString(GL_RENDERER)), unsigned(max_texture),
                 c->layers);
    return c;
}

// Needs the GL context the objects were made in to be current. The texture handed out in
// HdComposeResult belongs to the compositor and goes with it.
void hdgpu_destroy(HdCompositor* c) {
    if (!c) return;
    for (GLuint program :
         {c->register_program, c->affine_program, c->coordinate_program, c->resolve_program})
        if (program) g_gl.DeleteProgram(program);
    if (c->vertex_array) g_gl.DeleteVertexArrays(1, &c->vertex_array);
    for (GLuint& t : c->texture)
        if (t) g_gl.DeleteTextures(1, &t);
    for (GLuint* t : {&c->supersample_texture, &c->result_texture})
        if (*t) g_gl.DeleteTextures(1, t);
    for (GLuint* f :
         {&c->coordinate_framebuffer, &c->supersample_framebuffer, &c->result_framebuffer})
        if (*f) g_gl.DeleteFramebuffers(1, f);
    delete c;
}

// Draws into the framebuffer the caller has bound, from its lower left corner. r is the full scale
// including supersampling, so it can reach 256, while sampling tells how much of it is
// supersampling. The checks and the CPU staging come before the first GL change, so a refusal
// there needs no restore.
bool hdgpu_render_planes(HdCompositor* c, const Mode7Capture* capture, u32 r, u32 width, u32 height,
                         const u32* picture, int picture_pitch, const u32* overlay,
                         int overlay_pitch, u32 sampling) {
    Mode7CaptureView view{};
    if (!ppu_mode7_capture_view(capture, &view)) return false;
    const u32 w = view.width, h = view.lines;
    if (c->failed || w < 1 || h < 1 || r < 1 || r > 256 || width < 1 || height < 1 ||
        width > u32(c->max_texture) || height > u32(c->max_texture) ||
        view.snapshot_count > c->layers || (picture && picture_pitch < int(w * 4)) ||
        (overlay && overlay_pitch < int(w * 4)) || sampling < 1)
        return false;
    bool fits = false;
    for (u32 y = 0; y < h; ++y) {
        const Mode7CaptureLine& line = view.line[y];
        fits = fits || fitted(line.kind);
        // Picture lines do not use their snapshot index, so it is not tested for them. In the next
        // test an index equal to the count is valid, because tilemaps are numbered from 1.
        if (line.kind != MODE7_KIND_PICTURE && line.snapshot >= view.snapshot_count) return false;
        if (line.tilemap > view.tilemap_count) return false;
    }
    // Fitted lines need the affine program, which needs OpenGL 4.0.
    if (fits && !c->affine_program) return false;
    // At a larger scale, such as 32 with fourfold sampling giving r = 128, the coordinate pass is
    // skipped and the lines carry a coordinate flag of 0.
    const bool coordinates = fits && c->coordinate_program && r <= 64;
    if (!stage_rows(c, view) || (fits && !fill_samples(c, capture, h, r, height, sampling)))
        return false;
    // Must come before place, or the layers used by the previous frame would look claimed by this
    // one.
    ++c->frame;
    Placement placement;
    if (!place(c, view, &placement)) {
        forget_new(c, placement);
        return false;
    }
    for (u32 y = 0; y < h; ++y)
        fill_line(c, view, placement, y, coordinates, picture, picture_pitch, overlay,
                  overlay_pitch);

    HdGlState state;
    hdgpu_save_gl_state(&state);
    drop_pending_errors();
    // Rows are tightly packed. A tilemap 30 cells wide has 30-byte rows, but the default alignment
    // of 4 would make GL step 32 bytes and skew the following rows.
    g_gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    g_gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    g_gl.BindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    hdgpu_bind_texture(c, kPictureUnit);
    // Matched snapshots are already in their layers, so an unchanged scene uploads nothing here.
    for (int l : placement.new_vram) {
        g_gl.TexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, l, 256, 128, 1, GL_RED_INTEGER,
                           GL_UNSIGNED_SHORT, c->vram[l].words.data());
        ++c->uploads;
    }
    hdgpu_bind_texture(c, kTilemapUnit);
    for (int s : placement.new_tilemaps) {
        const HdTilemapSlot& slot = c->tilemap[s];
        g_gl.TexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, s, GLsizei(slot.width),
                           GLsizei(slot.height), 1, GL_RED_INTEGER, GL_UNSIGNED_BYTE,
                           slot.cells.data());
        ++c->uploads;
    }
    hdgpu_upload_texture(c, 0, GL_R32UI, w, h, GL_RED_INTEGER, GL_UNSIGNED_INT, c->native.data());
    hdgpu_upload_texture(c, 1, GL_RGBA16UI, w, h, GL_RGBA_INTEGER, GL_UNSIGNED_SHORT,
                         c->object.data());
    hdgpu_upload_texture(c, 2, GL_R16UI, 256, h, GL_RED_INTEGER, GL_UNSIGNED_SHORT,
                         c->palette.data());
    hdgpu_upload_texture(c, 3, GL_RGBA32I, kMetadataWords / 4, h, GL_RGBA_INTEGER, GL_INT,
                         c->metadata.data());
    hdgpu_upload_texture(c, 7, GL_R32UI, w, h, GL_RED_INTEGER, GL_UNSIGNED_INT, c->overlay.data());
    // The sample table has one row per output row, not per captured line, so its height is that of
    // the target.
    if (fits)
        hdgpu_upload_texture(c, kAffineUnit, GL_RGBA32UI, 2, height, GL_RGBA_INTEGER,
                             GL_UNSIGNED_INT, c->samples.data());

    plain_raster_state();
    // Units that were not uploaded in this call may still hold the caller's textures, so the
    // compositor's own are bound everywhere before drawing.
    for (int unit = 0; unit < kHdUnits; ++unit)
        hdgpu_bind_texture(c, unit);
    if (coordinates) {
        // The plane is one column wider than the raster and has a row per output row. At 16 bytes
        // per texel it is the 4 * (w + 1) term in the budget of hdgpu_compose.
        hdgpu_upload_texture(c, kCoordinateUnit, GL_RGBA32I, w + 1, height, GL_RGBA_INTEGER, GL_INT,
                             nullptr);
        g_gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, c->coordinate_framebuffer);
        g_gl.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                  c->texture[kCoordinateUnit], 0);
        // This refusal does not set failed, so the next frame tries again. The uploads above have
        // been made, so the cached places remain true.
        if (g_gl.CheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            hdgpu_restore_gl_state(state);
            return false;
        }
        const GLuint cp = c->coordinate_program;
        g_gl.UseProgram(cp);
        g_gl.Uniform1i(g_gl.GetUniformLocation(cp, "requested_height"), GLint(r * h));
        g_gl.Uniform1i(g_gl.GetUniformLocation(cp, "output_height"), GLint(height));
        g_gl.Uniform1i(g_gl.GetUniformLocation(cp, "scale"), GLint(r));
        g_gl.Uniform1i(g_gl.GetUniformLocation(cp, "sampling"), GLint(sampling));
        // The plane it draws into is no input of its own.
        g_gl.ActiveTexture(GLenum(GL_TEXTURE0 + kCoordinateUnit));
        g_gl.BindTexture(GL_TEXTURE_2D, 0);
        g_gl.Viewport(0, 0, GLsizei(w + 1), GLsizei(height));
        g_gl.BindVertexArray(c->vertex_array);
        // Three vertices are drawn without vertex buffers. The vertex array has no attributes set
        // up, but a core profile needs one bound.
        g_gl.DrawArrays(GL_TRIANGLES, 0, 3);
        // The second pass must go to the caller's target again, and the finished plane becomes an
        // input once it is no longer drawn to.
        g_gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(state.draw_framebuffer));
        hdgpu_bind_texture(c, kCoordinateUnit);
    }
    const GLuint program = fits ? c->affine_program : c->register_program;
    g_gl.UseProgram(program);
    g_gl.Uniform2i(g_gl.GetUniformLocation(program, "requested"), GLint(r * w), GLint(r * h));
    g_gl.Uniform2i(g_gl.GetUniformLocation(program, "output_size"), GLint(width), GLint(height));
    g_gl.Uniform1i(g_gl.GetUniformLocation(program, "scale"), GLint(r));
    g_gl.Uniform1i(g_gl.GetUniformLocation(program, "sampling"), GLint(sampling));
    g_gl.Viewport(0, 0, GLsizei(width), GLsizei(height));
    g_gl.BindVertexArray(c->vertex_array);
    g_gl.DrawArrays(GL_TRIANGLES, 0, 3);
    const GLenum error = g_gl.GetError();
    hdgpu_restore_gl_state(state);
    if (error != GL_NO_ERROR) {
        // Nothing here clears this flag, so one GL error ends the use of this compositor and later
        // frames are refused at once.
        c->failed = true;
        std::fprintf(stderr, "SNES HD GPU error0x%x; native fallback\n", unsigned(error));
        return false;
    }
    return true;
}

bool hdgpu_resolve(HdCompositor* c, const Mode7Capture* capture, u32 k, u32 width, u32 height,
                   const u32* picture, int picture_pitch, const u32* overlay, int overlay_pitch) {
    Mode7CaptureView view{};
    if (!ppu_mode7_capture_view(capture, &view)) return false;
    const u32 s = std::max<u32>(view.factor, 1);
    // Without supersampling the planes are drawn straight into the caller's framebuffer, with no
    // intermediate texture.
    if (s == 1)
        return hdgpu_render_planes(c, capture, k, width, height, picture, picture_pitch, overlay,
                                   overlay_pitch, 1);
    // Dividing the limit keeps s * width from overflowing 32 bits. With a limit of 16384 and s =
    // 4, the width may be at most 4096.
    if (width < 1 || height < 1 || width > u32(c->max_texture) / s ||
        height > u32(c->max_texture) / s)
        return false;
    // Built on the first frame that needs it, so sessions without supersampling do not pay for it.
    if (!c->resolve_program) {
        c->resolve_program = hdgpu_build_program(kHdResolveSource, false);
        if (!c->resolve_program) return false;
    }
    HdGlState state;
    hdgpu_save_gl_state(&state);
    drop_pending_errors();
    // The order matters: colour_target leaves the larger framebuffer bound, and
    // hdgpu_render_planes draws into it. For a 960x720 output with s = 2 the target is 1920x1440
    // and the scale is 2k.
    bool ok = colour_target(&c->supersample_texture, &c->supersample_framebuffer,
                            &c->supersample_width, &c->supersample_height, s * width, s * height) &&
              hdgpu_render_planes(c, capture, k * s, s * width, s * height, picture, picture_pitch,
                                  overlay, overlay_pitch, s);
    if (ok) {
        // Back to the target that was bound on entry, with the supersampled texture on unit 0 to
        // match the plane uniform.
        g_gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(state.draw_framebuffer));
        plain_raster_state();
        g_gl.UseProgram(c->resolve_program);
        g_gl.Uniform1i(g_gl.GetUniformLocation(c->resolve_program, "plane"), 0);
        g_gl.Uniform1i(g_gl.GetUniformLocation(c->resolve_program, "samples"), GLint(s));
        g_gl.ActiveTexture(GL_TEXTURE0);
        g_gl.BindTexture(GL_TEXTURE_2D, c->supersample_texture);
        g_gl.Viewport(0, 0, GLsizei(width), GLsizei(height));
        g_gl.BindVertexArray(c->vertex_array);
        g_gl.DrawArrays(GL_TRIANGLES, 0, 3);
        ok = g_gl.GetError() == GL_NO_ERROR;
    }
    hdgpu_restore_gl_state(state);
    return ok;
}

// The budget is in bytes and covers the result, the coordinate plane and the supersampled target.
// The result structure is written only on success, and its texture is drawn over by the next call.
bool hdgpu_compose(HdCompositor* c, const Mode7Capture* capture, u32 k, u32 viewport_width,
                   u32 viewport_height, bool visible_samples, u64 budget, const u32* picture,
                   int picture_pitch, const u32* overlay, int overlay_pitch,
                   HdComposeResult* result) {
    Mode7CaptureView view{};
    if (!c || c->failed || !capture || !ppu_mode7_capture_view(capture, &view) || budget < 4 ||
        view.width < 1 || view.width > kMode7MaxWidth || view.lines < 1 ||
        view.lines > kMode7MaxLines)
        return false;
    k = std::clamp<u32>(k, 1, 64);
    const u64 w = view.width, max = u64(c->max_texture);
    const u64 s = std::clamp<u32>(view.factor, 1, 4);
    u64 width = k * w, height = k * view.lines;
    // Halves both sides but keeps them at least 1, and returns false at 1x1 so that the loops
    // below end even with a tiny budget.
    const auto halve = [&]() {
        if (width == 1 && height == 1) return false;
        width = std::max<u64>(1, width / 2);
        height = std::max<u64>(1, height / 2);
        return true;
    };
    // Visible samples start from the exact viewport size and are refused if that does not fit; the
    // full target starts at k times the raster and shrinks until it does.
    if (visible_samples) {
        width = viewport_width;
        height = viewport_height;
        if (width < 1 || height < 1 || width > max || height > max ||
            height * (width + 4 * (w + 1)) * 4 > budget)
            return false;
    } else {
        // Each result pixel costs 4 bytes and each coordinate texel 16. For a 256x224 capture at k
        // = 4 this is 896 * (1024 + 4 * 257) * 4 = 7354368 bytes.
        while (width > max || height > max || height * (width + 4 * (w + 1)) * 4 > budget)
            if (!halve()) return false;
    }
    // Supersampling adds s * s pixels per result pixel and s times the coordinate rows. With s = 2
    // the same 1024x896 target needs 25718784 bytes; under a 16 MiB budget it is halved to
    // 512x448, which needs 8271872. A viewport-sized target can shrink here too. The scale k stays
    // as it was, because the shaders receive raster and output size separately.
    while (width > max / s || height > max / s ||
           height * (width * (s == 1 ? 1 : s * s + 1) + 4 * s * (w + 1)) * 4 > budget)
        if (!halve()) return false;

    HdGlState state;
    hdgpu_save_gl_state(&state);
    drop_pending_errors();
    // Binds the result framebuffer, which hdgpu_resolve then takes as its target.
    bool ok = colour_target(&c->result_texture, &c->result_framebuffer, &c->result_width,
                            &c->result_height, u32(width), u32(height));
    if (ok)
        ok = hdgpu_resolve(c, capture, k, u32(width), u32(height), picture, picture_pitch, overlay,
                           overlay_pitch);
    // Runs before the result is tested, so the caller gets its GL state back on failure as well.
    hdgpu_restore_gl_state(state);
    if (!ok) return false;
    log_compose(c, visible_samples, k, view, u32(width), u32(height));
    *result = HdComposeResult{c->result_texture, u32(width), u32(height), visible_samples};
    return true;
}
