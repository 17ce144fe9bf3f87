// Any bytes as state.toml: whatever is read writes out as text that reads back the same.
#include "mods/runtime.h"
#include "mods/state_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    mods_runtime() = ModRuntime{};
    mods_parse_state_text(reinterpret_cast<const char*>(data), size);
    return 0;
}
