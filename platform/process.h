// Child processes, started from an argument vector (never through a shell command line),
// inheriting standard input, output and error and no other descriptor.
// The child's environment is a changed copy of ours, handed over whole, so that no thread
// of this process ever has to change its own environment.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <sys/types.h>
#include <vector>

// A child's environment: "NAME=value" entries.
struct ProcessEnv {
    std::vector<std::string> entries;
};

// A copy of this process's environment.
ProcessEnv process_env_current();
// Sets or replaces one variable of the copy; null value removes it.
void process_env_set(ProcessEnv* env, const char* name, const char* value);

enum ProcessStdio {
    kProcessInherit, // the child shares ours
    kProcessNull,    // /dev/null
    kProcessPipe,    // a pipe whose other end Process holds
};

struct ProcessSpec {
    const char* program;     // a path, or a bare name looked up on PATH
    const char* const* args; // the arguments behind the program name, null-terminated; may be null
    const char* argv0;       // what the child sees as its argv[0]; null: program
    const char* cwd;         // null: ours
    const ProcessEnv* env;   // null: ours
    ProcessStdio in, out;
    bool err_to_out; // standard error goes where standard output goes (one pipe for both)
    bool detached;   // a session of its own (setsid): it outlives us and our terminal
};

struct Process {
    pid_t pid = -1;
    int in_fd = -1, out_fd = -1; // our ends of the pipes, close-on-exec
    int exit_code = -1;          // once ended: its code, 128 + the signal when a signal ended it
};

// 0 when it started, else the error number (ENOENT for a program not found).
int process_start(const ProcessSpec* spec, Process* out);
// Waits for the end, without limit when timeout_ms < 0.  True once it ended (exit_code set);
// false when the time ran out first.
bool process_wait(Process* process, int timeout_ms);
// Ends it at once (SIGKILL) and collects it.
void process_kill(Process* process);
// Closes our pipe ends; the child, if still running, runs on.
void process_close(Process* process);

// The first executable file of the name in a PATH folder.  Only absolute folders count, so
// a file dropped in the working folder is never run in place of a system program.
bool process_find_program(const char* name, std::string* path);

struct ProcessRun {
    int start_error; // 0 when it started
    bool timed_out;  // ended by us when the time ran out
    bool truncated;  // it printed more than the limit; the rest was read and dropped
    int exit_code;   // -1 unless it ended by itself
};
// Starts it with standard output on a pipe, keeps at most `limit` bytes of what it prints
// in *output (when not null), and waits for its end, at most timeout_ms (< 0: no limit);
// a child still running then is killed.  Once *cancel (when given) is set, the child is
// killed at once, as at the time limit.
ProcessRun process_run(ProcessSpec spec, std::string* output, size_t limit, int timeout_ms,
                       const std::atomic<bool>* cancel = nullptr);
