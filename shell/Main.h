#pragma once
// The process: module initialisation, the single-instance check, InitAll, the main loop, ShutDown
// and module finalisation. Returns the exit code the process ends with (0, 1 or 217).

#include <filesystem>

#include "scene/Menu1.h"
#include "shell/Shell.h"
#include "shell/platform/Platform.h"

// glyphFile: the glyph file the modules load (the program looks for it where DefaultGlyphFile says);
// options: what the command line chose (the title's text, the sandbox, the frame rate).
int RunProgram(platform::Platform& platform, const std::filesystem::path& glyphFile = DefaultGlyphFile(),
               TShellOptions options = {});
