// The few calls the machine makes into the program that hosts it.  The desktop host
// provides them (host/); nothing here pulls in host or SDL headers.
#pragma once

// Program-wide fatal error: records the message, tells the user, writes "Error: <message>"
// to standard error and ends the process with exit code 1.
[[noreturn]] void host_fatal_error(const char* message);

// The machine lock shared by the frame thread and the audio thread.  It nests per thread:
// a thread that holds it may take it again; each lock is paired with one unlock.
void host_lock_machine();
void host_unlock_machine();

// RAII form of the machine lock for the machine's own code.
class MachineLockGuard {
  public:
    MachineLockGuard() { host_lock_machine(); }
    ~MachineLockGuard() { host_unlock_machine(); }
    MachineLockGuard(const MachineLockGuard&) = delete;
    MachineLockGuard& operator=(const MachineLockGuard&) = delete;
};
