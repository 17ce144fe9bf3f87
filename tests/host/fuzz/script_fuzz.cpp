// host_script_load on arbitrary bytes: nothing may crash, hang or leak.
#include "host/script.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
const std::string& input_path() {
    static const std::string path = [] {
        char dir[] = "/tmp/orrin-script-fuzz-XXXXXX";
        return std::string(mkdtemp(dir) ? dir : "/tmp") + "/script.txt";
    }();
    return path;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(input_path().c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    host_script_load(input_path().c_str());
    host_script_clear();
    return 0;
}
