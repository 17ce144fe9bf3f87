// Any text through the state writer's quoting comes back equal through the string parser.
#include "mods/manifest.h"
#include "mods/state_file.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string back;
    if (!mods_parse_string(mods_toml_quote(text), back) || back != text) std::abort();
    return 0;
}
