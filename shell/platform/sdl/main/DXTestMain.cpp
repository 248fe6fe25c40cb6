// The program on a real display: the SDL target under the display and input operations the shell
// calls.

#include <cstdio>
#include <string>
#include <vector>

#include "dxtest/Version.h"
#include "shell/Main.h"
#include "shell/ProgramOptions.h"
#include "shell/platform/DxAdapter.h"
#include "shell/platform/sdl/SdlBackend.h"

int main(int argc, char** argv)
{
    TProgramOptions options;
    try {
        options = ParseProgramOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const EUsage& error) {
        std::fprintf(stderr, "dxtest: %s\n%s\n", error.what(), kProgramUsage);
        return 2;
    }
    if (options.Help) {
        std::printf("%s\n%s", kProgramUsage, kProgramHelp);
        return 0;
    }
    if (options.Version) {
        std::printf("dxtest %s\n", kDxtestVersion);
        return 0;
    }
    platform::SdlBackend backend;
    platform::DxAdapter adapter(backend);
    return RunProgram(adapter, DefaultGlyphFile(), std::move(options.Shell));
}
