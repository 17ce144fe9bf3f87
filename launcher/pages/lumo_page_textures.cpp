/*
 * Keeps one process-wide set of page textures, filled by the load call and emptied by the release
 * call, with pages reading it through a reference. Loading starts with a release, so repeating it
 * does not leak the earlier textures.
 */
#include "launcher/pages/lumo_page_textures.h"

#include "launcher/lumo_fonts.h"
#include "launcher/lumo_model.h"

namespace {
LumoPageTextures g_textures{};

LumoTexture load(const char* relative) {
    return lumo_texture_load(lumo_asset_path(relative).c_str());
}
} // namespace

LumoPageTextures& lumo_page_textures() { return g_textures; }

void lumo_page_textures_load(const LumoModel* m) {
    lumo_page_textures_release();
    const char* boxart = m ? m->host.boxart_path : nullptr;
    // Only a null or empty host path selects the default picture; a host picture that fails to
    // load is not retried with it here.
    g_textures.boxart = load(boxart && boxart[0] ? boxart : "assets/img/boxart.tga");
    g_textures.verdict_ok = load("assets/img/verdict_ok.tga");
    g_textures.verdict_warn = load("assets/img/verdict_warn.tga");
    g_textures.verdict_bad = load("assets/img/verdict_bad.tga");
    g_textures.verdict_none = load("assets/img/verdict_none.tga");
    g_textures.memcard = load("assets/img/memcard.tga");
}

void lumo_page_textures_release() {
    // A picture added to the struct must be listed here as well, or the reset below loses its
    // handle without deleting it.
    for (LumoTexture* texture : {&g_textures.boxart, &g_textures.verdict_ok, &g_textures.verdict_warn,
                                 &g_textures.verdict_bad, &g_textures.verdict_none, &g_textures.memcard})
        lumo_texture_delete(texture);
    g_textures = LumoPageTextures{};
}
