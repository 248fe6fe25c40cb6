// The program on a real display: the SDL target under the display and input operations the shell
// calls.

#include <string>
#include <vector>

#include "dxtest/Version.h"
#include "os/CommandLine.h"
#include "shell/Main.h"
#include "shell/ProgramOptions.h"
#include "shell/platform/DxAdapter.h"
#include "shell/platform/sdl/SdlBackend.h"

int main(int argc, char** argv)
{
    // On Windows a window program has no console of its own: started from one, it writes there.
    os::AttachParentConsole();
    const std::vector<std::string> arguments = os::CommandLineArguments(argc, argv);
    TProgramOptions options;
    try {
        options = ParseProgramOptions(arguments);
    } catch (const EUsage& error) {
        os::TellUser(os::Stream::Error, "dxtest", std::string("dxtest: ") + error.what() + "\n" + kProgramUsage + "\n");
        return 2;
    }
    if (options.Help) {
        os::TellUser(os::Stream::Output, "dxtest", std::string(kProgramUsage) + "\n" + kProgramHelp);
        return 0;
    }
    if (options.Version) {
        os::TellUser(os::Stream::Output, "dxtest", std::string("dxtest ") + kDxtestVersion + "\n");
        return 0;
    }
    platform::SdlBackend backend;
    platform::DxAdapter adapter(backend);
    return RunProgram(adapter, DefaultGlyphFile(), std::move(options.Shell));
}
