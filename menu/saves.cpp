/*
 * Replaces or removes the battery save and reports the outcome in a toast. An import is read whole
 * into memory and checked before the save folder is touched, so a bad file changes nothing; both
 * operations write only when menu_writes_allowed permits it.
 */
#include "menu/saves.h"

#include "menu/setup_state.h"
#include "menu/test_mode.h"
#include "menu/toast.h"
#include "platform/atomic_file.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {
// The chosen file, when it is 1 byte to 256 KiB; its size is judged before anything is read.
bool read_save(const char* path, std::vector<char>* bytes) {
    FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    struct stat info;
    // The size is taken from the open file, and folders or devices are refused. An empty file
    // fails, while one of exactly 262144 bytes passes.
    const bool sized = fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode) &&
                       info.st_size >= 1 && static_cast<size_t>(info.st_size) <= kMenuSaveLimit;
    if (sized) bytes->resize(static_cast<size_t>(info.st_size));
    // A file that gives fewer bytes than its size promised is refused too.
    const bool whole = sized && std::fread(bytes->data(), 1, bytes->size(), file) == bytes->size();
    std::fclose(file);
    return whole;
}

std::string save_path() {
    char path[1200];
    menu_save_path(path, sizeof path);
    return path;
}
} // namespace

void menu_import_save(const char* path) {
    std::vector<char> bytes;
    if (!read_save(path, &bytes)) {
        menu_toast("THAT FILE IS NOT A SAVE THIS GAME CAN USE.");
        return;
    }
    if (menu_writes_allowed()) {
        const std::string save = save_path();
        // With an error code the call does not throw; if the folder is missing, the write below
        // fails and reports it.
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(save).parent_path(), error);
        // The write keeps the previous save as save.srm.bak before the new one takes its place.
        if (!atomic_file_write(save.c_str(), bytes.data(), bytes.size())) {
            menu_toast("THE SAVE COULD NOT BE IMPORTED. NOTHING WAS CHANGED.");
            return;
        }
    }
    menu_toast("SAVE IMPORTED. THE OLD ONE IS KEPT AS .BAK.");
}

void menu_delete_save() {
    if (menu_writes_allowed()) {
        const std::string save = save_path();
        if (!atomic_file_replace(save.c_str(), (save + ".bak").c_str())) {
            menu_toast("THE SAVE COULD NOT BE DELETED. NOTHING WAS CHANGED.");
            return;
        }
    }
    menu_toast("THE SAVE IS GONE. A COPY IS IN THE SAVES FOLDER AS .BAK.");
}
