// config_read_file on arbitrary bytes: nothing may crash, hang or leak.
#include "host/config.h"
#include "input_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Enough bindings to pass the documented limits end the host on purpose; keep the
    // inputs below them.  An input may include itself eleven levels deep, so it gets one
    // include line at most (two would read it 2^11 times).
    const char* text = reinterpret_cast<const char*>(data);
    const size_t separators = static_cast<size_t>(std::count(text, text + size, ',') +
                                                  std::count(text, text + size, '\n'));
    const void* include = memmem(data, size, "!include", 8);
    if (include) {
        const size_t after = static_cast<size_t>(static_cast<const char*>(include) - text) + 8;
        if (memmem(text + after, size - after, "!include", 8)) return 0;
    }
    if (separators > (include ? 80u : 900u)) return 0;

    static const FuzzInputFile file("orrin-config-fuzz", "config.ini");
    const char* path = file.write(data, size);
    if (!path) return 0;
    config_reset();
    config_read_file(path, 0);
    return 0;
}
