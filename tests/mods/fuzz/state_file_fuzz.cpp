// Any bytes as state.toml: whatever is read writes out as text that reads back to the same
// text, so a commit never changes what the user's file says.
#include "mods/runtime.h"
#include "mods/state_file.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    mods_runtime() = ModRuntime{};
    mods_parse_state_text(reinterpret_cast<const char*>(data), size);
    const std::string written = mods_format_state();
    mods_runtime() = ModRuntime{};
    mods_parse_state_text(written.data(), written.size());
    if (mods_format_state() != written) std::abort();
    return 0;
}
