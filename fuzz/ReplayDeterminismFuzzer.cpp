// Fuzzes the replays' promise: a run played back from its recording is the run that was recorded.
// Each input becomes a short sandbox session (pours at the pointer and by the mouse's motion,
// typed letters, Enter, Backspace, Delete, undo and redo, the wheel, pause and step, Tab to the
// title and back, modifiers held across frames, the palette by F2 and by its strip, erasing with
// the right button, taking a mass away with the middle button or Alt with the left), which runs on the headless backend through the
// programs' own recording path (replay::Replays over the backend), its last frame hashed as a
// finished recording's is. The recording is deflated and inflated as a file is, then played in a
// second run; the grid and picture hashes must agree at every frame, not only at the stored ones,
// every frame must have been recorded, and the player must not find the run out of step.
//
// A broken promise prints the frame, what differs and the session, and aborts, so libFuzzer keeps
// the input. With DXTEST_FUZZ_SESSION set to a file name, each input's recording is written there
// and its session printed (run the target on one input to turn it into a .dxreplay file).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "dxtest/Version.h"
#include "world/engine/ScanCodes.h"
#include "fuzz/ScratchFolder.h"
#include "world/masses/Schattierungen.h"
#include "replay/Deflate.h"
#include "replay/ReplayFile.h"
#include "programs/common/Replays.h"
#include "replay/StateHash.h"
#include "world/scene/Menu1.h"
#include "world/scene/Palette.h"
#include "shell/Shell.h"
#include "platform/DxAdapter.h"
#include "backends/headless/HeadlessBackend.h"

namespace {

// Sessions stay short (half a second at 60 frames a second), so that the fuzzer tries several a
// second: a frame of the whole program costs milliseconds under the sanitizers. The stored hashes
// of every 60th frame are the player's own tests' matter; here every frame is compared.
constexpr int kMaxFrames = 32;
constexpr std::int64_t kFrameNanoseconds = 16'666'667;

// ---- The keys ------------------------------------------------------------------------------------

struct TKey {
    std::uint8_t ScanCode;
    const char* Name;
};

// Keys tapped on their own (Z and Y are undo and redo under Ctrl; the flow's keys are below).
constexpr TKey kTappedKeys[] = {
    {kScanEnter, "Enter"}, {kScanKeypadEnter, "keypad Enter"}, {kScanBackspace, "Backspace"},
    {kScanDelete, "Delete"}, {kScanTab, "Tab"}, {kScanZ, "Z"}, {kScanY, "Y"}, {kScanF2, "F2"},
};

// The mouse's buttons by their numbers, and what each does in the sandbox.
constexpr const char* kButtonNames[] = {"button 0", "right button", "middle button"};

// Modifiers, held down over frames or let go.
constexpr TKey kModifiers[] = {
    {kScanLeftCtrl, "left Ctrl"}, {kScanRightCtrl, "right Ctrl"}, {kScanLeftShift, "left Shift"},
    {kScanRightShift, "right Shift"}, {kScanLeftAlt, "left Alt"}, {kScanRightAlt, "right Alt"},
};

// How the flow is stopped and stepped: a key tapped, or a character typed, or both. When those
// keys change, this table changes (and with it what the inputs of the corpus decode to).
struct TFlowControl {
    const char* Name;
    std::uint8_t ScanCode; // 0: none
    const char* Text;      // "": none
};
constexpr TFlowControl kFlowControls[] = {
    {"pause", kScanPause, ""},
    {"pause by F5", kScanF5, ""},
    {"step", kScanF6, ""},
};

// ---- A session: per frame, what the user does before it ----------------------------------------

enum class TAction : std::uint8_t {
    Pointer,      // the pointer to (X, Y) over the picture
    PointerAway,  // the pointer off the picture
    Motion,       // the mouse moved by (X, Y)
    Button,       // button Y (0 left, 1 right, 2 middle) down (X != 0) or up
    Type,         // Text typed
    Tap,          // Key tapped X times
    Hold,         // Key down (X != 0) or up
    Undo,         // Ctrl+Z X times, Ctrl held around it
    Redo,         // Ctrl+Y X times, or Ctrl+Shift+Z when Y != 0
    Wheel,        // the wheel by X notches
    Flow,         // kFlowControls[X]
    Swatch,       // the pointer to the palette strip's swatch X (a click there chooses its colour)
    Count,
};

struct TEvent {
    TAction Action = TAction::Pointer;
    int X = 0;
    int Y = 0;
    TKey Key{};
    std::string Text;
};

using TSession = std::vector<std::vector<TEvent>>; // one list of events a frame

TEvent DecodeEvent(FuzzedDataProvider& input)
{
    TEvent event;
    event.Action = static_cast<TAction>(input.ConsumeIntegralInRange<int>(0, static_cast<int>(TAction::Count) - 1));
    switch (event.Action) {
    case TAction::Pointer:
        event.X = input.ConsumeIntegralInRange(0, platform::kScreenWidth - 1);
        event.Y = input.ConsumeIntegralInRange(0, platform::kScreenHeight - 1);
        break;
    case TAction::Motion:
        event.X = input.ConsumeIntegralInRange(-300, 300);
        event.Y = input.ConsumeIntegralInRange(-300, 300);
        break;
    case TAction::Button:
        event.X = input.ConsumeBool();
        event.Y = input.ConsumeIntegralInRange(0, static_cast<int>(std::size(kButtonNames)) - 1);
        break;
    case TAction::Redo:
        event.X = input.ConsumeIntegralInRange(1, 3);
        event.Y = input.ConsumeBool();
        break;
    case TAction::Type:
        // Letters, or any bytes at all (control characters, '.', '[', ']', codes without a glyph).
        if (input.ConsumeBool()) {
            event.Text = input.ConsumeBytesAsString(input.ConsumeIntegralInRange<std::size_t>(1, 4));
        } else {
            const int letters = input.ConsumeIntegralInRange(1, 4);
            for (int k = 0; k < letters; ++k)
                event.Text += static_cast<char>('A' + input.ConsumeIntegralInRange(0, 57)); // A..z and between
        }
        break;
    case TAction::Tap:
        event.Key = input.PickValueInArray(kTappedKeys);
        event.X = input.ConsumeIntegralInRange(1, 3);
        break;
    case TAction::Hold:
        event.Key = input.PickValueInArray(kModifiers);
        event.X = input.ConsumeBool();
        break;
    case TAction::Undo:
        event.X = input.ConsumeIntegralInRange(1, 3);
        break;
    case TAction::Wheel:
        event.X = input.ConsumeIntegralInRange(-3, 3);
        break;
    case TAction::Flow:
        event.X = input.ConsumeIntegralInRange(0, static_cast<int>(std::size(kFlowControls)) - 1);
        break;
    case TAction::Swatch:
        event.X = input.ConsumeIntegralInRange(0, kFarbwahlen - 1);
        break;
    case TAction::PointerAway:
    case TAction::Count:
        break;
    }
    return event;
}

// Frames with a few events each, most followed by frames without any (the flow going on).
TSession DecodeSession(FuzzedDataProvider& input)
{
    TSession session;
    while (session.size() < kMaxFrames && input.remaining_bytes() > 0) {
        std::vector<TEvent>& frame = session.emplace_back();
        const int events = input.ConsumeIntegralInRange(0, 3);
        for (int k = 0; k < events; ++k)
            frame.push_back(DecodeEvent(input));
        const int idle = input.ConsumeIntegralInRange(0, 3);
        for (int k = 0; k < idle && session.size() < kMaxFrames; ++k)
            session.emplace_back();
    }
    if (session.empty())
        session.emplace_back();
    return session;
}

void Apply(const TEvent& event, platform::HeadlessBackend& backend)
{
    switch (event.Action) {
    case TAction::Pointer: backend.SetPointer(platform::PicturePoint{event.X, event.Y}); break;
    case TAction::PointerAway: backend.SetPointer(std::nullopt); break;
    case TAction::Motion: backend.MoveMouse(event.X, event.Y); break;
    case TAction::Button: backend.SetMouseButton(event.X != 0, event.Y); break;
    case TAction::Type: backend.TypeText(event.Text); break;
    case TAction::Tap: backend.TapKey(event.Key.ScanCode, event.X); break;
    case TAction::Hold: backend.SetKey(event.Key.ScanCode, event.X != 0); break;
    case TAction::Undo:
        backend.SetKey(kScanLeftCtrl, true);
        backend.TapKey(kScanZ, event.X);
        backend.SetKey(kScanLeftCtrl, false);
        break;
    case TAction::Redo:
        backend.SetKey(kScanLeftCtrl, true);
        if (event.Y != 0) {
            backend.SetKey(kScanLeftShift, true);
            backend.TapKey(kScanZ, event.X);
            backend.SetKey(kScanLeftShift, false);
        } else {
            backend.TapKey(kScanY, event.X);
        }
        backend.SetKey(kScanLeftCtrl, false);
        break;
    case TAction::Wheel: backend.TurnWheel(event.X); break;
    case TAction::Flow: {
        const TFlowControl& control = kFlowControls[event.X];
        if (control.ScanCode != 0)
            backend.TapKey(control.ScanCode);
        backend.TypeText(control.Text);
        break;
    }
    case TAction::Swatch:
        backend.SetPointer(platform::PicturePoint{kStreifenLinks + kFeldGroesse / 2,
                                                  kStreifenOben + event.X * kFeldAbstand + kFeldGroesse / 2});
        break;
    case TAction::Count: break;
    }
}

std::string Describe(const TEvent& event)
{
    const auto text = [](const std::string& bytes) {
        std::string shown;
        for (const char c : bytes) {
            char hex[8];
            std::snprintf(hex, sizeof hex, c >= 0x20 && c < 0x7F ? "%c" : "\\x%02X", static_cast<unsigned char>(c));
            shown += hex;
        }
        return shown;
    };
    const std::string x = std::to_string(event.X);
    switch (event.Action) {
    case TAction::Pointer: return "pointer at " + x + "," + std::to_string(event.Y);
    case TAction::PointerAway: return "pointer away";
    case TAction::Motion: return "motion " + x + "," + std::to_string(event.Y);
    case TAction::Button: return std::string(kButtonNames[event.Y]) + (event.X != 0 ? " down" : " up");
    case TAction::Type: return "type \"" + text(event.Text) + "\"";
    case TAction::Tap: return "tap " + std::string(event.Key.Name) + " x" + x;
    case TAction::Hold: return std::string(event.Key.Name) + (event.X != 0 ? " down" : " up");
    case TAction::Undo: return "Ctrl+Z x" + x;
    case TAction::Redo: return (event.Y != 0 ? "Ctrl+Shift+Z x" : "Ctrl+Y x") + x;
    case TAction::Wheel: return "wheel " + x;
    case TAction::Flow: return kFlowControls[event.X].Name;
    case TAction::Swatch: return "pointer on swatch " + x;
    case TAction::Count: break;
    }
    return "?";
}

// The frames with events, one a line, on standard error.
void PrintSession(const TSession& session)
{
    std::fprintf(stderr, "the session of %zu frames, frame by frame:\n", session.size());
    for (std::size_t frame = 0; frame < session.size(); ++frame) {
        if (session[frame].empty())
            continue;
        std::fprintf(stderr, "  %3zu:", frame + 1);
        for (const TEvent& event : session[frame])
            std::fprintf(stderr, " %s;", Describe(event).c_str());
        std::fputc('\n', stderr);
    }
}

// The session at hand, printed with a finding.
const TSession* currentSession = nullptr;

[[noreturn]] void Finding(const std::string& what)
{
    std::fprintf(stderr, "replay determinism broken: %s\n", what.c_str());
    if (currentSession != nullptr)
        PrintSession(*currentSession);
    std::abort();
}

// ---- The two runs ---------------------------------------------------------------------------------

// A run of the program on the headless backend, through a replay session, without the HUD; every
// frame's hashes are taken as the scene left them.
class TRun {
public:
    // A recording of the sandbox from seed.
    explicit TRun(std::uint32_t seed) : TRun(seed, nullptr, nullptr) {}
    // Plays the replay file holds (header: what Validate found in it); file outlives the run.
    TRun(const std::vector<std::uint8_t>& file, const replay::Header& header) : TRun(0, &file, &header) {}

    platform::HeadlessBackend& Backend() { return backend_; }
    replay::Replays& Replays() { return replays_; }
    const std::vector<replay::Checkpoint>& Hashes() const { return hashes_; }

    void Frame(int number)
    {
        try {
            shell_->Frame();
        } catch (const std::exception& error) {
            Finding("frame " + std::to_string(number) + " raised: " + error.what());
        }
        if (shell_->QuitRequested())
            Finding("frame " + std::to_string(number) + " ended the run");
        now_ += kFrameNanoseconds;
    }

private:
    TRun(std::uint32_t seed, const std::vector<std::uint8_t>* played, const replay::Header* header)
        : replays_(backend_, kDxtestVersion, [this] { return now_; })
    {
        TShellOptions options{.Seed = seed, .Sandbox = true, .Hud = false};
        if (played != nullptr)
            replays_.Play(std::make_unique<replay::InflateSource>(*played), *header, options, true);
        else
            replays_.Record(options);
        options.SceneDrawn = [this](const TMasseEngine& scene, const std::uint8_t* pixels, std::int32_t pitch) {
            hashes_.push_back(replay::HashState(scene.Zellen, pixels, pitch));
        };
        replays_.Attach(options);
        shell_.emplace(adapter_, std::move(options));
        shell_->InitAll();
    }

    std::int64_t now_ = 0;
    platform::HeadlessBackend backend_;
    replay::Replays replays_;
    platform::DxAdapter adapter_{replays_.Backend()};
    std::vector<replay::Checkpoint> hashes_;
    std::optional<TShell> shell_;
};

std::string HashDifference(const replay::Checkpoint& recorded, const replay::Checkpoint& played)
{
    std::string what;
    if (recorded.GridHash != played.GridHash)
        what += " the grid";
    if (recorded.PictureHash != played.PictureHash)
        what += " the picture";
    return what;
}

struct TFuzzStorage {
    TScratchFolder Logs;
};
TFuzzStorage* storage = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static TFuzzStorage kept;
    storage = &kept;
    ::setenv("DXTEST_LOG_DIR", kept.Logs.Path().c_str(), 1);
    InitialisiereSchattierung();
    // The glyph file the build puts beside every program.
    const std::filesystem::path program = *argc > 0 ? std::filesystem::path((*argv)[0]) : std::filesystem::path();
    try {
        LadeSchrift(program.parent_path() / "font.mtx");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "fuzz-replay-determinism: %s\n", error.what());
        std::exit(1);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const std::uint32_t seed = input.ConsumeIntegral<std::uint32_t>();
    const TSession session = DecodeSession(input);
    currentSession = &session;
    const int frames = static_cast<int>(session.size());

    std::vector<std::uint8_t> file;
    std::vector<replay::Checkpoint> recordedHashes;
    {
        TRun recording(seed);
        for (int frame = 1; frame <= frames; ++frame) {
            for (const TEvent& event : session[static_cast<std::size_t>(frame - 1)])
                Apply(event, recording.Backend());
            if (frame == frames)
                recording.Replays().RequestCheckpoint(); // as a recording that ends here
            recording.Frame(frame);
        }
        const std::vector<std::uint8_t> raw = recording.Replays().FinishRecording();
        if (const char* keep = std::getenv("DXTEST_FUZZ_SESSION"); keep != nullptr && *keep != '\0') {
            replay::WriteFile(keep, raw);
            PrintSession(session);
        }
        file = replay::Deflate(raw);
        recordedHashes = recording.Hashes();
    }
    if (recordedHashes.size() != static_cast<std::size_t>(frames))
        Finding("the recording's " + std::to_string(frames) + " frames drew " + std::to_string(recordedHashes.size()) +
                " scenes");
    replay::Header header;
    try {
        replay::InflateSource checked(file);
        header = replay::Validate(checked);
    } catch (const replay::EReplayFile& error) {
        Finding(std::string("the recording cannot be played: ") + error.what());
    }
    if (header.FrameCount != static_cast<std::uint32_t>(frames))
        Finding("the recording holds " + std::to_string(header.FrameCount) + " of the session's " +
                std::to_string(frames) + " frames");

    TRun playing(file, header);
    for (int frame = 1; frame <= frames; ++frame) {
        playing.Frame(frame);
        if (playing.Hashes().size() != static_cast<std::size_t>(frame))
            Finding("frame " + std::to_string(frame) + " played drew " +
                    std::to_string(playing.Hashes().size() - static_cast<std::size_t>(frame - 1)) + " scenes");
        const replay::Checkpoint& recorded = recordedHashes[static_cast<std::size_t>(frame - 1)];
        const replay::Checkpoint& now = playing.Hashes().back();
        if (!(now == recorded))
            Finding("frame " + std::to_string(frame) + " played differs from the recorded one in" +
                    HashDifference(recorded, now));
    }
    if (playing.Replays().GetSession().FramesPlayed() != static_cast<std::uint32_t>(frames))
        Finding("the player played " + std::to_string(playing.Replays().GetSession().FramesPlayed()) + " of " +
                std::to_string(frames) + " frames");

    // The shell logs every start; the log is not what is fuzzed, and would grow without end.
    std::error_code ignored;
    std::filesystem::remove(storage->Logs.Path() / "fehler.txt", ignored);
    currentSession = nullptr;
    return 0;
}
