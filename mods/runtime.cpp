#include "mods/runtime.h"

ModRuntime& mods_runtime() {
    static ModRuntime runtime;
    return runtime;
}
