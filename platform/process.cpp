#include "platform/process.h"

#include "platform/paths.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {
using Clock = std::chrono::steady_clock;

int remaining_ms(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

void close_fd(int* fd) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
}

// The child's end of a pipe goes onto `target`; ours stays behind, close-on-exec.
bool add_pipe(posix_spawn_file_actions_t* actions, int target, bool child_reads, int* ours,
              int* theirs) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    *ours = child_reads ? fds[1] : fds[0];
    *theirs = child_reads ? fds[0] : fds[1];
    posix_spawn_file_actions_adddup2(actions, *theirs, target);
    return true;
}

bool is_executable_file(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}
} // namespace

ProcessEnv process_env_current() {
    ProcessEnv env;
    for (char** entry = environ; entry && *entry; ++entry)
        env.entries.emplace_back(*entry);
    return env;
}

void process_env_set(ProcessEnv* env, const char* name, const char* value) {
    const size_t length = std::strlen(name);
    std::erase_if(env->entries, [&](const std::string& entry) {
        return entry.size() > length && entry.compare(0, length, name) == 0 && entry[length] == '=';
    });
    if (value) env->entries.push_back(std::string(name) + "=" + value);
}

bool process_find_program(const char* name, std::string* path) {
    if (!name || !*name || std::strchr(name, '/')) return false;
    const char* search = std::getenv("PATH");
    for (const std::string& dir : path_list_entries(search ? search : "/usr/bin:/bin")) {
        if (dir.empty() || dir[0] != '/') continue;
        const std::string candidate = dir + "/" + name;
        if (is_executable_file(candidate)) {
            *path = candidate;
            return true;
        }
    }
    return false;
}

int process_start(const ProcessSpec* spec, Process* out) {
    *out = Process{};
    if (!spec || !spec->program || !*spec->program) return EINVAL;
    std::string program = spec->program;
    if (!std::strchr(spec->program, '/') && !process_find_program(spec->program, &program))
        return ENOENT;

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(spec->argv0 ? spec->argv0 : spec->program));
    for (const char* const* arg = spec->args; arg && *arg; ++arg)
        argv.push_back(const_cast<char*>(*arg));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    if (spec->env) {
        for (const std::string& entry : spec->env->entries)
            envp.push_back(const_cast<char*>(entry.c_str()));
        envp.push_back(nullptr);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int child_in = -1, child_out = -1;
    bool ok = true;
    if (spec->in == kProcessPipe)
        ok = add_pipe(&actions, 0, true, &out->in_fd, &child_in);
    else if (spec->in == kProcessNull)
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (ok && spec->out == kProcessPipe)
        ok = add_pipe(&actions, 1, false, &out->out_fd, &child_out);
    else if (spec->out == kProcessNull)
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (spec->err_to_out) posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (spec->cwd) posix_spawn_file_actions_addchdir_np(&actions, spec->cwd);
    // Nothing of ours but standard input, output and error reaches the child: a descriptor
    // some library left open without close-on-exec would otherwise live on in the menu, the
    // restarted game or the installer that outlives us.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    // The child starts with every signal at its default and none blocked, whatever we set.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (spec->detached) flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attr, flags);

    int error = ok ? 0 : errno;
    if (ok)
        error = posix_spawn(&out->pid, program.c_str(), &actions, &attr, argv.data(),
                            spec->env ? envp.data() : environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    close_fd(&child_in);
    close_fd(&child_out);
    if (error != 0) {
        process_close(out);
        out->pid = -1;
    }
    return error;
}

bool process_wait(Process* process, int timeout_ms) {
    if (process->pid <= 0) return true;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    int pause_ms = 1;
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(process->pid, &status, timeout_ms < 0 ? 0 : WNOHANG);
        if (done == process->pid) {
            process->exit_code = WIFEXITED(status) ? WEXITSTATUS(status)
                                 : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                                       : -1;
            process->pid = -1;
            return true;
        }
        if (done < 0 && errno != EINTR) { // not ours to collect any more
            process->pid = -1;
            return true;
        }
        if (done == 0) {
            if (remaining_ms(deadline) == 0) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
            pause_ms = pause_ms < 16 ? pause_ms * 2 : 16;
        }
    }
}

void process_kill(Process* process) {
    if (process->pid <= 0) return;
    kill(process->pid, SIGKILL);
    process_wait(process, -1);
}

void process_close(Process* process) {
    close_fd(&process->in_fd);
    close_fd(&process->out_fd);
}

ProcessRun process_run(ProcessSpec spec, std::string* output, size_t limit, int timeout_ms,
                       const std::atomic<bool>* cancel) {
    ProcessRun run{0, false, false, -1};
    if (output) spec.out = kProcessPipe;
    Process process;
    run.start_error = process_start(&spec, &process);
    if (run.start_error != 0) return run;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    // A cancel is looked at between waits of at most this long.
    constexpr int kCancelPollMs = 20;
    auto wait_ms = [&] {
        const int left = timeout_ms < 0 ? -1 : remaining_ms(deadline);
        return cancel && (left < 0 || left > kCancelPollMs) ? kCancelPollMs : left;
    };
    auto cancelled = [&] { return cancel && cancel->load(); };
    char buffer[16384];
    while (process.out_fd >= 0 && !cancelled()) {
        pollfd poller{process.out_fd, POLLIN, 0};
        const int ready = poll(&poller, 1, wait_ms());
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0 && timeout_ms >= 0 && remaining_ms(deadline) == 0) break; // the time ran out
        if (ready == 0) continue;
        const ssize_t n = read(process.out_fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (!output) continue;
        const size_t room = limit > output->size() ? limit - output->size() : 0;
        if (static_cast<size_t>(n) > room) run.truncated = true;
        output->append(buffer, static_cast<size_t>(n) < room ? static_cast<size_t>(n) : room);
    }
    process_close(&process);
    bool ended = false;
    while (!cancelled() && !(ended = process_wait(&process, wait_ms())) &&
           (timeout_ms < 0 || remaining_ms(deadline) > 0)) {
    }
    if (ended) {
        run.exit_code = process.exit_code;
    } else {
        run.timed_out = true;
        process_kill(&process);
    }
    return run;
}
