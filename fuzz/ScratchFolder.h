#pragma once
// A private folder for a fuzz target's files, made once when the target starts (mode 0700, a
// fresh name under /tmp) and removed with everything in it when the target ends. A folder that
// cannot be made stops the target: without it no input can be tried.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <unistd.h>

class TScratchFolder {
public:
    TScratchFolder()
    {
        char pattern[] = "/tmp/dxtest-fuzz-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        path_ = pattern;
    }
    ~TScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TScratchFolder(const TScratchFolder&) = delete;
    TScratchFolder& operator=(const TScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};
