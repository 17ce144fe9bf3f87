// SnesInit is the one place the shipped setup build differs: it carries no generated game
// code, so it stops instead of building the machine.
#include "runtime/frame.h"
#include "runtime/host_link.h"
#include "runtime/machine.h"

Machine* SnesInit(const u8* rom, u64 size) {
#if ORRIN_SETUP_BUILD
    (void)rom;
    (void)size;
    host_fatal_error(
        "This is a setup build with no recompiled game code.\nStart it with --launcher and use "
        "\"Generate & rebuild\" with your own ROM; the rebuilt executable in build/ is the "
        "playable one.");
#else
    return machine_build(rom, size);
#endif
}
