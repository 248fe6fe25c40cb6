// The program on a real display: the SDL platform under the shell.

#include "shell/Main.h"
#include "shell/platform/sdl/SdlPlatform.h"

int main()
{
    platform::SdlPlatform platform;
    return RunProgram(platform);
}
