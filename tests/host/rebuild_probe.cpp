// The program the generate-and-rebuild tests run as the setup build, steered by PROBE_REBUILD:
//   "handoff"   installs the default hooks (which may hand off to the rebuilt game), then
//               prints "stayed" and ends with 7; an exit hook prints "exit hook ran"
//   "relaunch"  installs the hooks, runs the generate and rebuild hooks on PROBE_ROM, then
//               relaunches from a child while this process lingers PROBE_LINGER_MS and ends;
//               it prints "built too early" when the build had begun before its end
#include "host/rebuild.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {
int print_step(void*, float fraction, const char* text) {
    std::printf("step %.2f %s\n", fraction, text);
    return 1;
}
} // namespace

int main() {
    const char* mode = std::getenv("PROBE_REBUILD");
    LumoHostDesc host{};
    if (mode && std::strcmp(mode, "handoff") == 0) {
        std::atexit([] { std::printf("exit hook ran\n"); });
        rebuild_install_default_hooks(&host, "Fixture");
        std::printf("stayed\n");
        return 7;
    }
    if (!mode || std::strcmp(mode, "relaunch") != 0) return 2;
    rebuild_install_default_hooks(&host, "Fixture");
    const char* rom = std::getenv("PROBE_ROM");
    char result[1100], error[2048];
    if (!rebuild_generate(rom, result, sizeof result, error, sizeof error, print_step, nullptr) ||
        !rebuild_schedule(rom, result, sizeof result, error, sizeof error, print_step, nullptr)) {
        std::printf("failed: %s\n", error);
        return 1;
    }
    std::printf("script %s\n", result);
    std::fflush(stdout);
    if (fork() == 0) rebuild_relaunch(rom, nullptr);
    int status = 0;
    wait(&status);
    const char* linger = std::getenv("PROBE_LINGER_MS");
    std::this_thread::sleep_for(std::chrono::milliseconds(linger ? std::atoi(linger) : 0));
    if (linger && std::filesystem::exists(std::string(g_rebuild.build_dir) + "/rebuild_probe"))
        std::printf("built too early\n");
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
