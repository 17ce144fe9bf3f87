// Keeps the whole process environment and puts it back when the test ends, so tests of code
// that sets variables for its children leave nothing behind.
#pragma once

#include <cstdlib>
#include <unistd.h>
#include <string>
#include <vector>

class EnvSnapshot {
  public:
    EnvSnapshot() {
        for (char** entry = environ; *entry; ++entry) saved_.emplace_back(*entry);
    }
    ~EnvSnapshot() {
        clearenv();
        for (const std::string& entry : saved_) {
            const size_t eq = entry.find('=');
            setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
        }
    }
    EnvSnapshot(const EnvSnapshot&) = delete;
    EnvSnapshot& operator=(const EnvSnapshot&) = delete;

  private:
    std::vector<std::string> saved_;
};
