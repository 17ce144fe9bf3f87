// Any bytes as a manifest: a verdict and a message, never a crash.
#include "mods/manifest.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ModManifest manifest;
    std::string error;
    const bool ok =
        mods_parse_manifest_text(reinterpret_cast<const char*>(data), size, manifest, &error);
    if (ok == !error.empty()) std::abort(); // exactly one message on failure, none on success
    return 0;
}
