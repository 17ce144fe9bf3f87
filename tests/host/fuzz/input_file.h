// The host's readers take a path: each input is written to a file of a folder that belongs
// to this fuzzing process alone.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

class FuzzInputFile {
  public:
    // `name` is the file's name, `folder` the folder's prefix under /tmp.
    FuzzInputFile(const char* folder, const char* name) {
        std::string dir = std::string("/tmp/") + folder + "-XXXXXX";
        path_ = std::string(mkdtemp(dir.data()) ? dir.c_str() : "/tmp") + "/" + name;
    }

    // The path of the file now holding the input; null when it could not be written.
    const char* write(const uint8_t* data, size_t size) const {
        std::FILE* f = std::fopen(path_.c_str(), "wb");
        if (!f) return nullptr;
        std::fwrite(data, 1, size, f);
        std::fclose(f);
        return path_.c_str();
    }

  private:
    std::string path_;
};
