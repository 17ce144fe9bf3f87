// host_script_load on arbitrary bytes: nothing may crash, hang or leak.
#include "host/script.h"
#include "input_file.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FuzzInputFile file("orrin-script-fuzz", "script.txt");
    const char* path = file.write(data, size);
    if (!path) return 0;
    host_script_load(path);
    host_script_clear();
    return 0;
}
