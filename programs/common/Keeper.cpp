/*
 * Acts on key presses and dropped files from inside the shell's hooks. The scene hook sets flags
 * and has the session hash the frame; the picture hook then acts on those flags, so that a saved
 * replay ends with the frame on screen. Keep writes the files, and a failed save is logged instead
 * of ending the run. A clip job stays in clip_ from picture to picture until it finishes or the
 * run ends. A dropped file waits in droppedFile_ and, once read, moves to dropped_ just before the
 * run is ended.
 */
#include "programs/common/Keeper.h"

#include <cerrno>
#include <exception>
#include <optional>
#include <utility>

#include "diagnostics/UnsichtbareFehler.h"
#include "world/engine/ScanCodes.h"
#include "os/Os.h"
#include "replay/Deflate.h"
#include "replay/Png.h"
#include "runtime/Windows1252.h"

namespace replay {

namespace {

// The guide draws Windows-1252: a path's other characters show as '?'.
std::string OnScreen(const std::string& utf8)
{
    std::string text;
    std::string problem;
    if (windows1252::FromUtf8(utf8, text, problem))
        return text;
    // The fallback starts over and keeps ASCII alone: a character's lead byte gives one '?' and
    // its continuation bytes (10xxxxxx) none, so the three bytes E2 86 92 become a single '?'.
    text.clear();
    for (const char c : utf8)
        if ((static_cast<unsigned char>(c) & 0xC0U) != 0x80U) // one '?' a character
            text += static_cast<unsigned char>(c) < 0x80U ? c : '?';
    return text;
}

constexpr int kMostNamesTried = 1000;

// A file in the home folder as ~/..., so that the line on screen has room for its name.
std::string ShortName(const std::filesystem::path& file)
{
    const std::string name = os::DisplayName(file);
    const std::filesystem::path home = os::EnvironmentPath("HOME");
    // The added separator makes the prefix end at a folder's edge: /home/a/ does not match
    // /home/ab/x. A home that is not absolute gives an empty prefix and a home of / a single
    // character, and neither shortens the name.
    const std::string prefix = home.is_absolute() ? os::DisplayName(home / "") : std::string();
    if (prefix.size() > 1 && name.starts_with(prefix))
        return "~/" + name.substr(prefix.size());
    return name;
}

} // namespace

std::filesystem::path DefaultKeepFolder()
{
    return os::PicturesDirectory() / "dxtest";
}

Keeper::Keeper(Replays& replays, std::function<std::filesystem::path()> folder, std::function<std::string()> stamp)
    : replays_(replays), folder_(std::move(folder)), stamp_(std::move(stamp))
{
}

void Keeper::Attach(TShellOptions& options)
{
    // The capture moves the earlier hook out before the assignment replaces it, so it still runs,
    // and first. The lambdas hold this, so the Keeper must outlive the hooks.
    options.SceneDrawn = [this, before = std::move(options.SceneDrawn)](const TMasseEngine& scene,
                                                                         const std::uint8_t* pixels, std::int32_t pitch) {
        if (before)
            before(scene, pixels, pitch);
        SceneDrawn();
    };
    // Set outright, not chained: a PictureDone hook already in options is dropped.
    options.PictureDone = [this](const std::uint16_t* picture, std::int32_t pitch, TGuide& guide) {
        PictureDone(picture, pitch, guide);
    };
    options.RunEnding = [this, before = std::move(options.RunEnding)] {
        if (before)
            before();
        EndClip();
    };
}

// The keys are the live keyboard's, also while a replay plays. Ctrl counts while it is down or
// was down a frame before, as a chord let go between two polls still is the chord.
void Keeper::SceneDrawn()
{
    const platform::InputSnapshot& live = replays_.GetSession().LiveInput();
    const bool ctrlDown = live.Keys[kScanLeftCtrl] != 0 || live.Keys[kScanRightCtrl] != 0;
    saveReplay_ = (ctrlDown || ctrlWasDown_) && live.KeyPresses[kScanS] != 0 && replays_.GetSession().Recording();
    // Updated after the test above, which needs the last frame's value. With Ctrl down in frame
    // 10, and its release and the press of S both seen in frame 11, ctrlDown is false but
    // ctrlWasDown_ still true, and the replay is saved.
    ctrlWasDown_ = ctrlDown;
    // Without a maker F9 does nothing, so PictureDone can call makeClip_ without a test of its
    // own.
    clipAsked_ = live.KeyPresses[kScanF9] != 0 && makeClip_ && replays_.GetSession().Recording();
    if (saveReplay_ || clipAsked_ || (droppedFile_ && replays_.GetSession().Recording()))
        replays_.GetSession().HashThisFrame();
}

std::filesystem::path Keeper::Keep(std::span<const std::uint8_t> bytes, const std::string& extension)
{
    const std::filesystem::path folder = folder_();
    os::MakePrivateDirectories(folder);
    // One stamp serves the whole loop, so the names differ in their number alone: stamp.png,
    // stamp-2.png, up to stamp-1000.png. A false from CreateNewFile counts as a taken name; an
    // exception leaves the loop.
    const std::string stamp = stamp_();
    for (int number = 1; number <= kMostNamesTried; ++number) {
        std::string name = stamp;
        if (number > 1)
            name.append("-").append(std::to_string(number));
        name += extension;
        const std::filesystem::path file = folder / os::PathFromUtf8(name);
        if (os::CreateNewFile(file, bytes))
            return file;
    }
    throw EInOutError("E/A-Fehler: " + os::DisplayName(folder / os::PathFromUtf8(stamp + extension)) +
                          " and " + std::to_string(kMostNamesTried - 1) + " names after it are taken",
                      EEXIST);
}

void Keeper::PictureDone(const std::uint16_t* picture, std::int32_t pitch, TGuide& guide)
{
    const bool screenshot = replays_.GetSession().LiveInput().KeyPresses[kScanF12] != 0;
    std::string said;
    // bytes is a function so that compressing or encoding also runs inside the try, and its
    // failure is reported like a failed write. With both files saved, said reads "Saved A, B".
    const auto keep = [&](const char* what, const std::string& extension, auto bytes) {
        try {
            const std::filesystem::path file = Keep(bytes(), extension);
            said += (said.empty() ? "Saved " : ", ") + OnScreen(ShortName(file));
        } catch (const std::exception& error) {
            const std::string message = std::string("The ") + what + " was not saved: " + error.what();
            WriteErrorLog(message);
            said += (said.empty() ? "" : "; ") + OnScreen(message);
        }
    };
    if (saveReplay_)
        keep("replay", ".dxreplay", [this] { return Deflate(replays_.RecordedSoFar()); });
    if (screenshot)
        keep("screenshot", ".png", [&] { return EncodePng(picture, pitch); });
    saveReplay_ = false;
    if (!said.empty())
        guide.Notice(said);
    if (!atStart_.empty())
        guide.Notice(std::exchange(atStart_, {}));
    if (clipAsked_ && clip_)
        guide.Notice("A clip is being made already");
    else if (clipAsked_)
        clip_ = makeClip_(replays_.RecordedSoFar());
    clipAsked_ = false;
    // Also reached by a clip started just above, so its first report comes on the same picture.
    if (clip_)
        FollowClip(guide);
    if (droppedFile_)
        OpenDroppedFile(guide);
}

void Keeper::FollowClip(TGuide& guide)
{
    if (!clip_->Finished()) {
        const auto [done, total] = clip_->Progress();
        // Widened to 64 bits, as done * 100 would wrap in 32 bits from 42,949,673 frames on. The
        // division rounds down: 1 of 3 frames is 33%.
        const int percent = total == 0 ? 0 : static_cast<int>(std::uint64_t{done} * 100 / total);
        if (percent != clipPercentSaid_)
            guide.Notice("Making a clip: " + std::to_string(percent) + "%");
        clipPercentSaid_ = percent;
        return;
    }
    // No percentage equals -1, so the next clip's 0% is announced too.
    clipPercentSaid_ = -1;
    guide.Notice(OnScreen(SaveClip()));
}

// A clip done by the run's end is kept; one still being made is given up, as the world it plays
// goes away with the run.
void Keeper::EndClip()
{
    // No guide is at hand here, so SaveClip's text is dropped; a failure still reaches the error
    // log.
    if (clip_ && clip_->Finished())
        SaveClip();
    clip_.reset();
}

std::string Keeper::SaveClip()
{
    // Taken out of clip_ first, so that whether the save works or fails the job is destroyed on
    // return and F9 can start another.
    const std::unique_ptr<ClipJob> clip = std::move(clip_);
    try {
        const std::vector<std::uint8_t> bytes = clip->TakeClip();
        return "Saved " + ShortName(Keep(bytes, ".gif"));
    } catch (const std::exception& error) {
        const std::string message = std::string("The clip was not saved: ") + error.what();
        WriteErrorLog(message);
        return message;
    }
}

void Keeper::Offer(const std::filesystem::path& file)
{
    // Further files are ignored while one waits or a read one has not been taken, and a drop is
    // ignored when there is no way to end the run.
    if (!droppedFile_ && !dropped_ && endRun_)
        droppedFile_ = file;
}

void Keeper::OpenDroppedFile(TGuide& guide)
{
    // Emptied before the file is read, so that a bad file is not tried again on the next picture.
    // The caller has checked that it holds a path.
    const std::filesystem::path name = *std::exchange(droppedFile_, std::nullopt);
    std::optional<File> replay;
    try {
        replay = File::Read(name);
    } catch (const EReplayFile& error) {
        const std::string message = std::string("Not played: ") + error.what();
        WriteErrorLog(message);
        guide.Notice(OnScreen(message));
        return;
    }
    std::filesystem::path savedRun;
    if (replays_.GetSession().Recording()) {
        try {
            savedRun = Keep(Deflate(replays_.RecordedSoFar()), ".dxreplay");
        } catch (const std::exception& error) {
            const std::string message = "Not played: this run could not be saved first: " + std::string(error.what());
            WriteErrorLog(message);
            guide.Notice(OnScreen(message));
            return;
        }
    }
    // Set before endRun_, so that TakeDropped has the replay once the run is over. savedRun stays
    // empty if nothing was being recorded, and the notice then leaves that part out.
    dropped_ = Dropped{std::move(*replay), name, savedRun};
    endRun_();
}

std::string DroppedReplayNotice(const Keeper::Dropped& dropped)
{
    std::string text = "Playing " + OnScreen(os::DisplayName(dropped.Name.filename()));
    if (!dropped.SavedRun.empty())
        text += "; your run was saved as " + OnScreen(ShortName(dropped.SavedRun));
    return text;
}

} // namespace replay
