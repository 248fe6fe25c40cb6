// The program on a real display: the SDL target under the display and input operations the shell
// calls.

#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "dxtest/Version.h"
#include "os/AtomicFile.h"
#include "os/CommandLine.h"
#include "os/Os.h"
#include "programs/common/Keeper.h"
#include "replay/ReplayFile.h"
#include "programs/common/Replays.h"
#include "shell/Main.h"
#include "shell/ProgramOptions.h"
#include "platform/DxAdapter.h"
#include "backends/sdl/SdlBackend.h"
#include "tools/clip/ReplayClip.h"

namespace {

// The run's recording into its file once the run has ended, however it ended. A recording that
// cannot be written is reported, and a run that went well then ends with 1.
int WriteRecording(const std::filesystem::path& file, const std::vector<std::uint8_t>& recording, int exitCode)
{
    try {
        replay::WriteFile(file, recording);
    } catch (const std::exception& error) {
        os::TellUser(os::Stream::Error, "dxtest", std::string("dxtest: the replay was not written: ") + error.what() + "\n");
        return exitCode == 0 ? 1 : exitCode;
    }
    return exitCode;
}

struct RunResult {
    int ExitCode = 0;
    std::optional<replay::Keeper::Dropped> Dropped;
};

// One run of the program in its own window, playing played (when not null) first.
RunResult RunOnce(const TProgramOptions& options, const replay::File* played, std::string startNotice)
{
    TShellOptions shell = options.Shell;
    platform::SdlBackend backend;
    replay::Replays replays(backend, kDxtestVersion);
    if (played != nullptr)
        replays.Play(played->Frames(), played->GetHeader(), shell, options.FramesPerSecondGiven);
    // Every run is recorded from its first frame, so that Ctrl+S can keep it.
    replays.Record(shell);
    replay::Keeper keeper(replays);
    shell.Guide = true;
    keeper.Attach(shell);
    keeper.SayAtStart(std::move(startNotice));
    keeper.OpenOnDrop([&backend] { backend.RequestClose(); });
    keeper.MakeClipsWith([](std::vector<std::uint8_t> replay) {
        return std::make_unique<clip::ReplayClip>(std::move(replay), kDxtestVersion);
    });
    backend.SetFileDropHandler([&keeper](const std::filesystem::path& file) { keeper.Offer(file); });
    replays.Attach(shell);

    platform::DxAdapter adapter(replays.Backend());
    RunResult result;
    result.ExitCode = RunProgram(adapter, DefaultGlyphFile(), std::move(shell));
    // A run that never reached its first frame (another instance runs) leaves the file as it was.
    if (options.RecordFile && replays.GetSession().FramesRecorded() > 0)
        result.ExitCode = WriteRecording(*options.RecordFile, replays.FinishRecording(), result.ExitCode);
    result.Dropped = keeper.TakeDropped();
    return result;
}

} // namespace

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
    // A replay to play is read and checked whole, and a recording's place tried, before anything
    // starts: a bad file costs no run, and a run is not lost to a place it cannot be written to.
    std::optional<replay::File> played;
    try {
        // Ending the run writes the recording: over the replay being played it would be lost.
        if (options.RecordFile && options.ReplayFile && os::WouldWriteOver(*options.RecordFile, *options.ReplayFile))
            throw std::runtime_error("--record would write over the replay " + os::DisplayName(*options.RecordFile));
        if (options.ReplayFile)
            played = replay::File::Read(*options.ReplayFile);
        if (options.RecordFile)
            os::CheckWritableAtomically(*options.RecordFile);
    } catch (const std::exception& error) { // replay::EReplayFile, os::EFileWrite
        os::TellUser(os::Stream::Error, "dxtest", std::string("dxtest: ") + error.what() + "\n");
        return 2;
    }
    std::string startNotice;
    for (;;) {
        RunResult run = RunOnce(options, played ? &*played : nullptr, startNotice);
        // A replay dropped on the window ended the run, which is saved: it plays in a new run.
        if (!run.Dropped || run.ExitCode != 0)
            return run.ExitCode;
        startNotice = replay::DroppedReplayNotice(*run.Dropped);
        played = std::move(run.Dropped->Replay);
        // The recording file holds the run before; the runs after it are kept by Ctrl+S.
        options.RecordFile.reset();
    }
}
