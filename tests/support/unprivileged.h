// Runs a step in a child that drops to "nobody" when the tests run as root, so that folder
// and file permissions count; what the child printed on stderr comes back.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// The file becomes the child's own, as a user's settings file is theirs, in a folder it may
// write, but not even its owner may read it.
inline void make_unreadable_for_unprivileged(const std::string& folder, const std::string& path) {
    std::filesystem::permissions(folder, std::filesystem::perms(0777));
    if (geteuid() == 0) {
        EXPECT_EQ(chown(path.c_str(), 65534, 65534), 0);
    }
    std::filesystem::permissions(path, std::filesystem::perms(0222));
}

template <typename Step> std::string run_unprivileged(Step step) {
    int out[2];
    if (pipe(out) != 0) return "no pipe";
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 2);
        close(out[0]);
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(77);
        step();
        _exit(0);
    }
    close(out[1]);
    std::string printed;
    char chunk[512];
    for (ssize_t got; (got = read(out[0], chunk, sizeof chunk)) > 0;)
        printed.append(chunk, static_cast<size_t>(got));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << printed;
    return printed;
}
