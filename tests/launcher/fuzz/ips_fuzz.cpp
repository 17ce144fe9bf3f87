// Any bytes as an IPS or IPS32 patch over a small source: a result is never larger than the
// cap, and never shorter than the source.
#include "launcher/lumo_patch.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const uint8_t kSource[64] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t* result = nullptr;
    size_t length = 0;
    if (lumo_patch_apply_ips(kSource, sizeof kSource, data, size, &result, &length)) {
        if (length < sizeof kSource || length > kLumoPatchMaxResult) std::abort();
        std::free(result);
    }
    return 0;
}
