#pragma once
// A program's replays: the run's input passes through a replay::Session, which plays a replay (the
// run then takes the replay's seed, scene, title text and frame rate) and records the run; every
// program wires it the same way, whatever carries the replay's bytes (a file, a page's address).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "replay/ReplayFormat.h"
#include "replay/ReplaySession.h"
#include "shell/Shell.h"

namespace replay {

class Replays {
public:
    // live: the target's backend; programVersion: this program's, written into a recording and
    // named when a played replay goes out of step; now: the clock that times a recording's rate.
    Replays(platform::Backend& live, std::string programVersion,
        std::function<std::int64_t()> now = os::SteadyNanoseconds);
    Replays(const Replays&) = delete;
    Replays& operator=(const Replays&) = delete;

    // The backend the program's adapter is to be built over.
    platform::Backend& Backend() { return session_; }
    const Session& GetSession() const { return session_; }
    Session& GetSession() { return session_; }

    // Plays the replay source holds (Validate gave its header) from the run's first frame: options
    // take its seed, scene and text, and its frame rate where it knows one, unless keepFrameRate
    // (the user chose one).
    void Play(std::unique_ptr<ByteSource> source, const Header& header, TShellOptions& options, bool keepFrameRate);
    // Records the run that options describe from its first frame (with a seed from the clock
    // chosen here when options have none, as the shell would).
    void Record(TShellOptions& options);
    // Hooks the hashes' comparing and recording into options' SceneDrawn, after any hook already
    // set there, and tells the shell where a played replay stands; call it once options are final.
    void Attach(TShellOptions& options);

    // The recording, uncompressed; FinishRecording ends it. What is recorded so far ends with the
    // newest frame that was hashed: RequestCheckpoint, and a frame later it is that frame.
    void RequestCheckpoint() { session_.RequestCheckpoint(); }
    std::vector<std::uint8_t> RecordedSoFar() const { return session_.RecordedSoFar(); }
    std::vector<std::uint8_t> FinishRecording() { return session_.FinishRecording(); }

private:
    Session session_;
    std::unique_ptr<ByteSource> played_;
};

// A replay's recorded rate (known: not 0) as the whole frames a second the program paces to, 1 to
// 1000.
std::uint32_t PlaybackFramesPerSecond(const Header& header);

} // namespace replay
