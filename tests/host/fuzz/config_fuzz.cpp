// config_read_file on arbitrary bytes: nothing may crash, hang or leak.
#include "host/config.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {
const std::string& input_path() {
    static const std::string path = [] {
        char dir[] = "/tmp/orrin-config-fuzz-XXXXXX";
        return std::string(mkdtemp(dir) ? dir : "/tmp") + "/config.ini";
    }();
    return path;
}
} // namespace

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

    std::FILE* f = std::fopen(input_path().c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    config_reset();
    config_read_file(input_path().c_str(), 0);
    return 0;
}
