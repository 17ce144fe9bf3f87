// The stand-in program (support/standin.cpp) from the tests' side: put it somewhere under
// the name it stands in for, and read back what it recorded.
#pragma once

#include "support/temp_dir.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#ifndef ORRIN_STANDIN
#error "the test program needs ORRIN_STANDIN, the stand-in's path"
#endif

// Places a program at the path (a hard link when it can, else a copy), so that it runs
// from there under that name.
inline void program_install(const std::string& program, const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::filesystem::remove(path, ec);
    std::filesystem::create_hard_link(program, path, ec);
    if (ec) std::filesystem::copy_file(program, path, ec);
}

inline void standin_install(const std::string& path) { program_install(ORRIN_STANDIN, path); }

struct StandinRecord {
    bool found = false;
    std::vector<std::string> args;
    std::string cwd;
    std::vector<std::string> env; // "NAME=value"

    // The variable's value; "\x7f" when it is not set.
    std::string env_value(const std::string& name) const {
        for (const std::string& entry : env)
            if (entry.compare(0, name.size() + 1, name + "=") == 0) return entry.substr(name.size() + 1);
        return "\x7f";
    }
};

// What the stand-in of that file name recorded in the folder; waits up to wait_ms for it
// (a detached stand-in may still be starting).
inline StandinRecord standin_record(const std::string& dir, const std::string& name,
                                    int wait_ms = 0) {
    const std::string path = dir + "/" + name + ".txt";
    for (int waited = 0; waited < wait_ms && !std::filesystem::exists(path); waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    StandinRecord record;
    if (!std::filesystem::exists(path)) return record;
    record.found = true;
    const std::string text = read_file(path);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        std::string value;
        const size_t space = line.find(' ');
        for (size_t i = space + 1; space != std::string::npos && i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size()) {
                value += line[i + 1] == 'n' ? '\n' : line[i + 1];
                ++i;
            } else {
                value += line[i];
            }
        }
        const std::string kind = line.substr(0, space);
        if (kind == "arg") record.args.push_back(value);
        if (kind == "cwd") record.cwd = value;
        if (kind == "env") record.env.push_back(value);
    }
    return record;
}
