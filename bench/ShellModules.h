#pragma once
// What a benchmark that runs the whole shell needs once: the shading, the glyphs, and a log folder
// of the benchmarks' own (the shell logs its start).

#include <cstdlib>
#include <filesystem>

#include "world/masses/Schattierungen.h"
#include "world/scene/Menu1.h"
#include "shell/Main.h"

inline void EnsureShellModules()
{
    static const bool ready = [] {
        InitialisiereSchattierung();
        LadeSchrift(DefaultGlyphFile());
        const std::filesystem::path logs = std::filesystem::temp_directory_path() / "dxtest-bench-logs";
        std::filesystem::create_directories(logs);
        ::setenv("DXTEST_LOG_DIR", logs.c_str(), 1);
        return true;
    }();
    (void)ready;
}
