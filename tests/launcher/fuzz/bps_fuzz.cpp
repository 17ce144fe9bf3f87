// Any bytes as a BPS patch.  The patch's own CRC is put right first, so the fuzzer reaches
// the numbers and actions instead of stopping at the checksum; the source CRC then decides.
#include "launcher/lumo_patch.h"
#include "services/hashes.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const uint8_t kSource[64] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<uint8_t> patch(data, data + size);
    if (patch.size() > 18) {
        const uint32_t source = crc32_compute(kSource, sizeof kSource);
        for (int i = 0; i < 4; ++i)
            patch[patch.size() - 12 + i] = static_cast<uint8_t>(source >> (8 * i));
        const uint32_t own = crc32_compute(patch.data(), patch.size() - 4);
        for (int i = 0; i < 4; ++i)
            patch[patch.size() - 4 + i] = static_cast<uint8_t>(own >> (8 * i));
    }
    uint8_t* result = nullptr;
    size_t length = 0;
    if (lumo_patch_apply_bps(kSource, sizeof kSource, patch.data(), patch.size(), &result, &length)) {
        if (length > kLumoPatchMaxResult) std::abort();
        std::free(result);
    }
    return 0;
}
