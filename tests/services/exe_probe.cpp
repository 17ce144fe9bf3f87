// A stand-in for the host executable: the services tests copy it into folders of their
// choosing and run it, to see what it makes of the folder it lives in.
//   exe_probe            prints what it knows of its executable
//   exe_probe anchor     then anchors the working folder
//   exe_probe keybinds   then loads (or first writes) its keybinds.ini
//   exe_probe romcfg     then prints the ROM path its rom.cfg names
#include "services/cmdline.h"
#include "services/keybinds.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv) {
    char text[1024];
    std::printf("module=%s\n", exe_module_path(text, sizeof text) ? text : "!");
    exe_dir_path(text, sizeof text);
    std::printf("dir=%s\n", text);
    std::printf("base=%s\n", exe_base_name(text, sizeof text) ? text : "!");
    std::printf("file=%s\n", exe_dir_file("rom.cfg", text, sizeof text) ? text : "!");
    const char* action = argc > 1 ? argv[1] : "";
    if (std::strcmp(action, "anchor") == 0) std::printf("anchor=%d\n", exe_dir_anchor_cwd());
    if (std::strcmp(action, "keybinds") == 0) keybinds_init();
    if (std::strcmp(action, "romcfg") == 0)
        std::printf("rom=%s\n", rom_cfg_read(text, sizeof text) ? text : "!");
    std::printf("cwd=%s\n", getcwd(text, sizeof text) ? text : "!");
    return 0;
}
