#pragma once
// The process: module initialisation, the single-instance check, InitAll, the main loop, ShutDown
// and module finalisation. Returns the exit code the process ends with (0, 1 or 217).

#include "shell/platform/Platform.h"

int RunProgram(platform::Platform& platform);
