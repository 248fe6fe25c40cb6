#pragma once
// What a desktop run keeps for its user, from inside: every run is recorded in memory from its
// first frame, Ctrl+S saves that replay and F12 the picture on screen as a PNG. Both go into the
// dxtest folder in the user's pictures folder (made on first use), named by the local date and
// time and never over a file that is there. The guide says where each went, or why it could not
// be written (the error log says it too), and the run goes on either way. A replay file dropped
// on the window is played next, once the run so far is saved there too. F9 makes a GIF clip of
// the run so far, beside the run, and keeps it there when it is done.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "replay/ReplayFile.h"
#include "programs/common/Replays.h"
#include "shell/Shell.h"

namespace replay {

// A clip of a replay being made on a thread of its own while the run goes on; its destructor
// stops it and waits.
class ClipJob {
public:
    virtual ~ClipJob() = default;
    // The frames played so far and how many the replay has.
    virtual std::pair<std::uint32_t, std::uint32_t> Progress() const = 0;
    virtual bool Finished() const = 0;
    // Once finished: the clip's bytes, or the error that stopped it raised again.
    virtual std::vector<std::uint8_t> TakeClip() = 0;
};
// Starts a clip of the replay in these bytes (uncompressed, as recorded).
using ClipMaker = std::function<std::unique_ptr<ClipJob>(std::vector<std::uint8_t> replay)>;

// The pictures folder's dxtest folder.
std::filesystem::path DefaultKeepFolder();

class Keeper {
public:
    // replays: the program's, recording the run. folder: where the files go, asked at each save.
    // stamp: the name a file gets before its extension (and "-2", "-3", ... when it is taken).
    explicit Keeper(Replays& replays, std::function<std::filesystem::path()> folder = DefaultKeepFolder,
                    std::function<std::string()> stamp = os::LocalTimeForFileName);
    Keeper(const Keeper&) = delete;
    Keeper& operator=(const Keeper&) = delete;

    // Hooks the keys into options: a frame whose replay is saved is hashed, so that the saved
    // replay ends with it, and the files are written once its picture is whole. Call it before
    // Replays::Attach, which hashes after this hook.
    void Attach(TShellOptions& options);

    // Writes bytes into a new file of the folder with the extension (".png"); its path. Raises
    // what the system raised when the folder or the file cannot be made.
    std::filesystem::path Keep(std::span<const std::uint8_t> bytes, const std::string& extension);

    // A replay file dropped on the window, to be played instead of the run. In the frame it came
    // in, the file is read and checked whole, the run so far saved as Ctrl+S saves it, and then
    // endRun (given to OpenOnDrop) ends the run. A file that is no replay, or a run that cannot be
    // saved, leaves the run going on, and the guide says why. The first file of a drop counts.
    void OpenOnDrop(std::function<void()> endRun) { endRun_ = std::move(endRun); }
    void Offer(const std::filesystem::path& file);
    struct Dropped {
        File Replay;
        std::filesystem::path Name;     // as it was dropped
        std::filesystem::path SavedRun; // where the run it ended went
    };
    // The replay that ended the run, once.
    std::optional<Dropped> TakeDropped() { return std::exchange(dropped_, std::nullopt); }

    // F9 starts a clip of the run so far with maker (one at a time); the guide shows how far it
    // has come, and where it went or why it was not made. A clip still being made when the run
    // ends is given up.
    void MakeClipsWith(ClipMaker maker) { makeClip_ = std::move(maker); }

    // Said on the run's first picture, as a notice: what the run before it left.
    void SayAtStart(std::string text) { atStart_ = std::move(text); }

private:
    void SceneDrawn();
    void PictureDone(const std::uint16_t* picture, std::int32_t pitch, TGuide& guide);

    Replays& replays_;
    std::function<std::filesystem::path()> folder_;
    std::function<std::string()> stamp_;
    void OpenDroppedFile(TGuide& guide);
    void FollowClip(TGuide& guide);
    void EndClip();
    // Keeps the finished clip in the folder; what the guide is to say of it.
    std::string SaveClip();

    bool saveReplay_ = false;
    bool ctrlWasDown_ = false;
    std::function<void()> endRun_;
    std::optional<std::filesystem::path> droppedFile_;
    std::optional<Dropped> dropped_;
    std::string atStart_;
    ClipMaker makeClip_;
    bool clipAsked_ = false;
    std::unique_ptr<ClipJob> clip_;
    int clipPercentSaid_ = -1;
};

// The notice the run that plays a dropped replay begins with: what it plays, and where the run
// before it went.
std::string DroppedReplayNotice(const Keeper::Dropped& dropped);

} // namespace replay
