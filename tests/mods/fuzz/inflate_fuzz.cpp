// Any raw DEFLATE stream; the first two bytes give the expected size.
#include "mods/inflate.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t expected = size_t(data[0]) | size_t(data[1]) << 8;
    std::vector<uint8_t> out;
    if (mods_inflate(data + 2, size - 2, expected, out) && out.size() != expected) std::abort();
    return 0;
}
