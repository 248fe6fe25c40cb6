#pragma once
// What a desktop run keeps for its user, from inside: every run is recorded in memory from its
// first frame, Ctrl+S saves that replay and F12 the picture on screen as a PNG. Both go into the
// dxtest folder in the user's pictures folder (made on first use), named by the local date and
// time and never over a file that is there. The guide says where each went, or why it could not
// be written (the error log says it too), and the run goes on either way.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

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

private:
    void SceneDrawn();
    void PictureDone(const std::uint16_t* picture, std::int32_t pitch, TGuide& guide);

    Replays& replays_;
    std::function<std::filesystem::path()> folder_;
    std::function<std::string()> stamp_;
    bool saveReplay_ = false;
    bool ctrlWasDown_ = false;
};

} // namespace replay
