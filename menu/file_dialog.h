// The open-file dialogs of the menu.  Answers arrive on the dialog's thread and wait, under
// the pick lock, for the main loop to take them.
#pragma once

#include <cstddef>

enum MenuPickRequest {
    kMenuPickSetupRom = 100,
    kMenuPickGameRom = 101,
    kMenuPickFilterFile = 102,
    kMenuPickImportSave = 103,
    kMenuPickAddMod = 104,
};

// In test mode the answer is the script's "pick=" path, else PELLAM_PICK, at once.
void menu_open_file_dialog(int code, const char* const* patterns, int pattern_count,
                           const char* filter_name);
// The script's "pick=": the path the next test-mode dialog answers with.
void menu_set_pick_answer(const char* path);
// The answer waiting, if any (-1 for none), and clears it.
int menu_take_dialog_answer(char* path, size_t size);
