// The game's battery save (saves/save.srm of the game folder): imported from a file the
// user picks, or deleted, the previous one kept as save.srm.bak each time.
#pragma once

#include <cstddef>

constexpr size_t kMenuSaveLimit = 0x40000;

// Dialog answer 103.
void menu_import_save(const char* path);
void menu_delete_save();
