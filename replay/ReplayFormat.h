#pragma once
// A replay: what a run needs to be played again bit for bit: the seed, the starting scene, the
// title's text and the recorded frame rate, then every frame's input snapshot (each as what changed
// since the frame before, so an idle frame is one byte), with the hashes of the grid and of the
// picture every 60 frames and at the end. docs/replay-format.md describes the bytes. This file
// knows the uncompressed form; replay/Deflate.h puts the whole into a deflate stream.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/InputSnapshot.h"

namespace replay {

constexpr char kMagic[8] = {'D', 'X', 'R', 'E', 'P', 'L', 'A', 'Y'};
// Version 2: the sandbox's flow is stopped and started by Pause or F5 and stepped by F6; a typed
// space and '.' are the typewriter's. A reader plays version 1 as its keys then meant.
// Version 3: a frame's flags are a varint, whose bits 8 and 9 bring the right and the middle
// button (the sandbox's eraser and its taking a mass away); versions 1 and 2 have a flags byte.
constexpr std::uint16_t kFormatVersion = 3;
constexpr std::uint32_t kCheckpointInterval = 60; // frames between two stored hashes
// Limits a reader holds every file to, whatever its header claims.
constexpr std::size_t kMaxVersionLength = 32;
constexpr std::size_t kMaxTitleLength = 255;
constexpr std::size_t kMaxTextPerFrame = 65535;
constexpr std::uint32_t kMaxFrames = 100'000'000; // over 19 days at 60 frames a second

// A file that cannot be played: damaged, truncated, too new or not a replay. The message says
// which, and where.
class EReplayFile : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class StartScene : std::uint8_t { Title = 0, Sandbox = 1 };

struct Header {
    std::uint16_t FormatVersion = kFormatVersion;
    std::string ProgramVersion = {}; // the recording program's version, UTF-8
    std::uint32_t Seed = 0;
    StartScene Scene = StartScene::Title;
    std::string TitleText = {};    // the title's letters, Windows-1252
    std::uint32_t MilliFramesPerSecond = 0; // the recorded mean frame rate x 1000; 0: not known
    std::uint32_t FrameCount = 0;
    friend bool operator==(const Header&, const Header&) = default;
};

// The grid and the picture of one frame as the scene left them.
struct Checkpoint {
    std::uint64_t GridHash = 0;
    std::uint64_t PictureHash = 0;
    friend bool operator==(const Checkpoint&, const Checkpoint&) = default;
};

// The part of a snapshot a replay keeps: the scene's input. Esc, the close request and the loss of
// the display end a run; they are no part of what it shows, so they are never recorded.
platform::InputSnapshot SceneInput(const platform::InputSnapshot& snapshot);

// Builds the uncompressed bytes of a replay frame by frame.
class Writer {
public:
    // The header's FrameCount and rate are the writer's to fill.
    explicit Writer(Header header);
    // One frame's input (its scene input is what is kept) and the hashes of what its scene left.
    // Every 60th frame must come with them; they are stored for it and for the last frame, which
    // is known only at the end. Hashing costs a player's frame more than its step, so a recorder
    // hashes only the frames that need it: every 60th, and one that may be the last.
    void AddFrame(const platform::InputSnapshot& input, const std::optional<Checkpoint>& checkpoint);
    std::uint32_t FrameCount() const { return frameCount_; }
    // The header, with the frame count and the mean rate given, followed by the frames. A last
    // frame without hashes cannot end a replay: the replay then ends with the last frame that
    // stored them (the newest 60th), and the frames after it are left out.
    std::vector<std::uint8_t> Finish(std::uint32_t milliFramesPerSecond);

private:
    void Emit(const platform::InputSnapshot& input, const std::optional<Checkpoint>& checkpoint);

    Header header_;
    std::vector<std::uint8_t> frames_;
    platform::InputSnapshot previous_;
    std::uint32_t frameCount_ = 0;
    // The newest frame waits until the next one shows whether it was the last.
    std::optional<std::pair<platform::InputSnapshot, std::optional<Checkpoint>>> pending_;
    // Where the frames stood after the newest frame that stored its hashes.
    std::size_t storedEnd_ = 0;
    std::uint32_t storedFrames_ = 0;
};

// Where a reader takes its bytes: a buffer in memory, or a deflate stream inflated as it is read.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Fills out with the next out.size() bytes; false when the stream ends before (or is damaged:
    // then it raises EReplayFile itself).
    virtual bool Read(std::span<std::uint8_t> out) = 0;
    // True once every byte has been read.
    virtual bool AtEnd() = 0;
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool Read(std::span<std::uint8_t> out) override;
    bool AtEnd() override { return position_ == bytes_.size(); }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

// Reads a replay frame by frame, holding only the frame at hand; raises EReplayFile for anything
// that is not a replay this program can play.
class Reader {
public:
    explicit Reader(ByteSource& source);
    const Header& GetHeader() const { return header_; }
    // The next frame's input and its checkpoint, if it has one; false after the last frame (when
    // the stream must end).
    bool NextFrame(platform::InputSnapshot& input, std::optional<Checkpoint>& checkpoint);
    std::uint32_t FramesRead() const { return framesRead_; }

private:
    ByteSource& source_;
    Header header_;
    platform::InputSnapshot previous_;
    std::uint32_t framesRead_ = 0;
};

// A version 1 frame's input as version 2 says it: its Space presses as Pause presses, its typed
// dots as F6 presses.
void AsVersion2Keys(platform::InputSnapshot& input);

// Reads a whole replay once, as a player must before the first frame, so that a damaged file is
// refused before anything runs; its header.
Header Validate(ByteSource& source);

} // namespace replay
