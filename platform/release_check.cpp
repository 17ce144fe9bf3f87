#include "platform/release_check.h"

#include "platform/process.h"

#include <cstring>
#include <vector>

bool release_fetch(const ReleaseRequest* request, ReleaseAnswer* answer) {
    *answer = ReleaseAnswer{false, false, -1, {}, false};
    if (!request->url || std::strncmp(request->url, "https://", 8) != 0) return false;
    // Silent, following redirects, never leaving https, not even through a redirect, and
    // taking the address as it stands: brackets and braces in it are not curl patterns.
    std::vector<const char*> args = {"-s",     "-L",       "--proto", "=https", "--proto-redir",
                                     "=https", "--globoff"};
    for (const char* const* option = request->curl_options; option && *option; ++option)
        args.push_back(*option);
    if (request->output_path) args.insert(args.end(), {"-o", request->output_path});
    args.push_back(request->url);
    args.push_back(nullptr);

    ProcessSpec spec{};
    spec.program = "curl";
    spec.args = args.data();
    spec.in = kProcessNull;
    spec.out = kProcessNull;
    const ProcessRun run = process_run(spec, request->output_path ? nullptr : &answer->body,
                                       kReleaseAnswerLimit, request->time_limit_ms, request->cancel);
    answer->started = run.start_error == 0;
    answer->timed_out = run.timed_out;
    answer->curl_exit = run.exit_code;
    answer->truncated = run.truncated;
    return answer->started && run.exit_code == 0 && !run.truncated;
}

int release_tag_version(const char* tag, int parts[3]) {
    parts[0] = parts[1] = parts[2] = 0;
    if (!tag) return 0;
    if (*tag == 'v' || *tag == 'V') ++tag;
    // As "%d.%d.%d" reads, with each number held below a billion instead of overflowing.
    int count = 0;
    for (; count < 3; ++count) {
        if (count > 0 && *tag++ != '.') break;
        while (*tag == ' ' || *tag == '\t' || *tag == '\n') ++tag;
        const bool negative = *tag == '-';
        if (*tag == '-' || *tag == '+') ++tag;
        if (*tag < '0' || *tag > '9') break;
        long value = 0;
        for (; *tag >= '0' && *tag <= '9'; ++tag)
            if (value < 999999999) value = value * 10 + (*tag - '0');
        parts[count] = static_cast<int>(negative ? -value : value);
    }
    return count;
}
