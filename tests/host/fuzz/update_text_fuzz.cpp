// The release-description readers, the notes cleaner and the wrap on arbitrary bytes:
// nothing may crash, read past the text or write past a buffer.
#include "host/update_text.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Small buffers reach the cut-off paths that the real sizes rarely do.
    const size_t small = size % 97 + 1;
    std::vector<char> tag(small), notes(65536), cleaned(small > 48 ? 4096 : small * 20), wrapped(small * 40);
    const char* end = nullptr;
    update_json_string_field(text.c_str(), "tag_name", tag.data(), tag.size(), &end);
    update_json_string_field(text.c_str(), "browser_download_url", tag.data(), tag.size(), nullptr);
    update_json_unescape_field(text.c_str(), "body", notes.data(), small);
    update_json_unescape_field(text.c_str(), "body", notes.data(), notes.size());
    update_clean_release_notes(notes.data(), cleaned.data(), cleaned.size(), "Ko-fi");
    update_clean_release_notes(text.c_str(), cleaned.data(), cleaned.size(), "");
    update_wrap_text(cleaned.data(), wrapped.data(), wrapped.size(), static_cast<int>(small % 91));
    update_wrap_text(text.c_str(), wrapped.data(), wrapped.size(), 90);
    char digest[65];
    update_notes_sha256(notes.data(), digest);
    update_version_number(tag.data());
    return 0;
}
