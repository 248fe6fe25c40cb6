#pragma once
// What a desktop run keeps for its user, from inside: every run is recorded in memory from its
// first frame, Ctrl+S saves that replay and F12 the picture on screen as a PNG. Both go into the
// dxtest folder in the user's pictures folder (made on first use), named by the local date and
// time and never over a file that is there. The guide says where each went, or why it could not
// be written (the error log says it too), and the run goes on either way. A replay file dropped
// on the window is played next, once the run so far is saved there too.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "replay/ReplayFile.h"
#include "replay/Replays.h"
#include "shell/Shell.h"

namespace replay {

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

    // Said on the run's first picture, as a notice: what the run before it left.
    void SayAtStart(std::string text) { atStart_ = std::move(text); }

private:
    void SceneDrawn();
    void PictureDone(const std::uint16_t* picture, std::int32_t pitch, TGuide& guide);

    Replays& replays_;
    std::function<std::filesystem::path()> folder_;
    std::function<std::string()> stamp_;
    void OpenDroppedFile(TGuide& guide);

    bool saveReplay_ = false;
    bool ctrlWasDown_ = false;
    std::function<void()> endRun_;
    std::optional<std::filesystem::path> droppedFile_;
    std::optional<Dropped> dropped_;
    std::string atStart_;
};

// The notice the run that plays a dropped replay begins with: what it plays, and where the run
// before it went.
std::string DroppedReplayNotice(const Keeper::Dropped& dropped);

} // namespace replay
