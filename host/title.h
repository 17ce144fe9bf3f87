// The shipped title, Glimmerfen, as the program hosts it.
#pragma once

#include "host/title_descriptor.h"

extern const TitleDescriptor g_glimmerfen_title;

// After the settings are read: OpenGL unless a renderer was chosen, then the update check
// (not in automation runs, which nothing may hold up).
void title_after_config();
// The launcher's texts for this title: the shader note and the update option with its
// getter and setter on update.ini.
void title_launcher_texts(LumoHostDesc* desc);
