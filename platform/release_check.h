// One query of a release repository: curl, found on PATH, fetches an https address within
// a time limit, into memory or into a named file.  Used by the start-up update check, the
// toolchain download and the menu's update check.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

constexpr size_t kReleaseAnswerLimit = 1 << 20;

struct ReleaseRequest {
    const char* url;                   // must begin with "https://"
    const char* const* curl_options;   // further options before the address, null-terminated; may be null
    const char* output_path;           // null: the answer is read into memory
    int time_limit_ms;                 // curl is ended when it runs longer
    const std::atomic<bool>* cancel = nullptr; // once set, curl is ended at once
};

struct ReleaseAnswer {
    bool started;          // curl ran (false: not https, or no curl on PATH)
    bool timed_out;        // ended by us at the time limit
    int curl_exit;         // curl's exit code; -1 unless it ended by itself
    std::string body;      // the answer in memory, at most kReleaseAnswerLimit bytes
    bool truncated;        // the answer was longer than that
};

// True when curl ran to its end with exit code 0 (and the answer was not cut).  Redirects
// are followed, but only to https addresses.
bool release_fetch(const ReleaseRequest* request, ReleaseAnswer* answer);

// The version parts of a release tag: one leading v or V skipped, then "%d.%d.%d".  The
// count read (0 to 3); fewer than two means the tag holds no version.
int release_tag_version(const char* tag, int parts[3]);
