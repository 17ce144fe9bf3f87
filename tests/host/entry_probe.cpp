// A stand-in for Orrin's program for the entry tests, steered by PROBE_ENTRY:
//   (unset)    host_program_main with a title the desktop main refuses at once (exit 2 and
//              its line), so staying in-process is told apart from the hand-off (exit 0);
//              then prints PROBE_SAY on standard output
//   "update"   update_check_on_start(PROBE_VERSION) against the release source PROBE_ENDPOINT
//              on github.com; PROBE_ANSWER ("now", "skip", "later") answers the dialog and
//              prints its text, otherwise the standard dialog runs; prints "returned" when
//              the check came back; PROBE_QUESTION ("yes", "no") answers the yes/no question
//              that stands in when the three-button box cannot be shown
//   "update-option" prints the launcher's update option ("get=<n>"); with PROBE_SET it is set
//              to that ("set=<result>") and read again
//   "relaunch" with "--drive" first: host_relaunch with the rest ("(null)" is a null
//              argument), printing "relaunch=<result>"; without it (the new process) it
//              becomes the stand-in program, which records what it was given
#include "host/entry.h"
#include "host/launcher_bridge.h"
#include "host/update_check.h"
#include "platform/dialogs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {
bool is(const char* value, const char* wanted) { return value && std::strcmp(value, wanted) == 0; }

UpdateAnswer scripted_answer(const char* title, const char* text) {
    std::printf("dialog: %s\n%s\n", title, text);
    const char* answer = std::getenv("PROBE_ANSWER");
    return is(answer, "now") ? kUpdateNow : is(answer, "skip") ? kUpdateSkip : kUpdateLater;
}

bool scripted_question(const char* caption, const char* message) {
    std::printf("question: %s\n%s\n", caption, message);
    return is(std::getenv("PROBE_QUESTION"), "yes");
}
const PlatformDialogs kScriptedDialogs = {nullptr, nullptr, scripted_question};
} // namespace

int main(int argc, char** argv) {
    const char* mode = std::getenv("PROBE_ENTRY");
    const char* version = std::getenv("PROBE_VERSION");
    if (!version) version = "0.2.4";
    if (is(mode, "update")) {
        const char* endpoint = std::getenv("PROBE_ENDPOINT");
        const UpdateReleaseSource source = {endpoint ? endpoint : "", "github.com", "-linux-x64.zip",
                                            "Ko-fi"};
        update_set_release_source(&source);
        if (std::getenv("PROBE_ANSWER")) update_set_dialog(scripted_answer);
        if (std::getenv("PROBE_QUESTION")) platform_dialogs_install(&kScriptedDialogs);
        update_check_on_start(version);
        std::printf("returned\n");
        return 0;
    }
    if (is(mode, "update-option")) {
        std::printf("get=%d\n", update_option_get_check_on_start());
        if (const char* set = std::getenv("PROBE_SET")) {
            std::printf("set=%d\n", update_option_set_check_on_start(std::atoi(set)));
            std::printf("get=%d\n", update_option_get_check_on_start());
        }
        return 0;
    }
    if (is(mode, "relaunch")) {
        if (argc < 2 || !is(argv[1], "--drive")) {
            execv(ORRIN_STANDIN, argv);
            return 99;
        }
        std::vector<const char*> args;
        for (int i = 2; i < argc; ++i)
            args.push_back(is(argv[i], "(null)") ? nullptr : argv[i]);
        std::printf("relaunch=%d\n", host_relaunch(args.data(), static_cast<int>(args.size())));
        return 0;
    }
    TitleDescriptor title{};
    title.version = version;
    const int code = host_program_main(&title, argc, argv);
    if (const char* say = std::getenv("PROBE_SAY")) std::fputs(say, stdout);
    return code;
}
