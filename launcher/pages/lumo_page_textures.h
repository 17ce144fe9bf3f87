// The pictures the game, disc and save pages draw: the box art, the four disc-verdict icons
// and the memory-card picture.  The frame loop loads them at the start of a launcher run and
// releases them at its end; a picture that did not load has id 0 and is drawn as absent.
#pragma once

#include "launcher/lumo_textures.h"

struct LumoModel;

struct LumoPageTextures {
    LumoTexture boxart;
    LumoTexture verdict_ok, verdict_warn, verdict_bad, verdict_none;
    LumoTexture memcard;
};

LumoPageTextures& lumo_page_textures();
// The model's box-art path when the host gave one, else "assets/img/boxart.tga"; the others
// from "assets/img".  Needs the launcher's GL context.
void lumo_page_textures_load(const LumoModel* model);
void lumo_page_textures_release();
