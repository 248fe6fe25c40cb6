// The program on a real display: the SDL target under the display and input operations the shell
// calls.

#include "shell/Main.h"
#include "shell/platform/DxAdapter.h"
#include "shell/platform/sdl/SdlPlatform.h"

int main()
{
    platform::SdlPlatform backend;
    platform::DxAdapter adapter(backend);
    return RunProgram(adapter);
}
