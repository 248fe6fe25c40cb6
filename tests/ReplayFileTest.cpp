// A replay file is one zlib stream: it inflates a window at a time, and a damaged or cut stream is
// refused with what is wrong. Files are read whole and checked before a run, written whole or not
// at all; the committed sandbox session is what the script records today.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include "SandboxScript.h"
#include "ShellFixture.h"
#include "os/AtomicFile.h"
#include "replay/Deflate.h"
#include "replay/ReplayFile.h"
#include "programs/common/Replays.h"
#include "world/scene/Sandkasten.h"

namespace {

using namespace replay;

std::vector<std::uint8_t> SampleReplay(std::uint32_t frames)
{
    Writer writer(Header{.ProgramVersion = "1.0.0", .Seed = 7});
    platform::InputSnapshot input;
    for (std::uint32_t k = 1; k <= frames; ++k) {
        input.Text.assign(k % 7 == 0 ? 1 : 0, 'x'); // a letter every 7th frame
        writer.AddFrame(input, Checkpoint{k, ~std::uint64_t{k}});
    }
    return writer.Finish(60000);
}

std::string Refusal(std::span<const std::uint8_t> file)
{
    try {
        InflateSource source(file);
        Validate(source);
    } catch (const EReplayFile& error) {
        return error.what();
    }
    return "accepted";
}

TEST(ReplayFile, ALongIdleRecordingIsSmallAndReadsBack)
{
    const std::vector<std::uint8_t> raw = SampleReplay(200000); // nearly an hour at 60 a second
    const std::vector<std::uint8_t> file = Deflate(raw);
    // The idle frames cost next to nothing: less than the hashes stored every 60 frames take alone.
    EXPECT_LT(file.size(), 200000U / 60 * 16);
    InflateSource source(file);
    const Header header = Validate(source);
    EXPECT_EQ(header.FrameCount, 200000U);
    EXPECT_EQ(header.Seed, 7U);
}

TEST(ReplayFile, DamagedStreamsAreRefused)
{
    const std::vector<std::uint8_t> file = Deflate(SampleReplay(500));
    ASSERT_EQ(Refusal(file), "accepted");

    std::vector<std::uint8_t> flipped = file;
    flipped[flipped.size() / 2] ^= 0x10;
    EXPECT_NE(Refusal(flipped).find("the replay is damaged"), std::string::npos) << Refusal(flipped);

    for (const std::size_t keep : {std::size_t{0}, std::size_t{1}, std::size_t{10}, file.size() / 2, file.size() - 1}) {
        const std::vector<std::uint8_t> cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(keep));
        const std::string refusal = Refusal(cut);
        EXPECT_TRUE(refusal.find("truncated") != std::string::npos || refusal == "this is not a replay file")
            << keep << ": " << refusal;
    }

    std::vector<std::uint8_t> trailing = file;
    trailing.push_back(0);
    EXPECT_EQ(Refusal(trailing), "the replay is damaged: there are bytes after its compressed stream");

    const std::vector<std::uint8_t> plain = SampleReplay(5); // not compressed at all
    EXPECT_NE(Refusal(plain).find("the replay is damaged: its compressed stream is broken"), std::string::npos);
}

// A minute of the sandbox at 60 frames a second as a lively user plays it: the pointer on the move
// for most of it, five pour strokes, 40 letters typed in bursts, some Backspaces, a Delete, an
// undo. A file of it fits in 8 KB, and a page's share address of it well within 32 KB.
TEST(ReplayFile, AMinuteOfTheSandboxTakesAtMostEightKilobytes)
{
    Writer writer(Header{.ProgramVersion = "1.0.0", .Seed = 1, .Scene = StartScene::Sandbox});
    platform::InputSnapshot input;
    std::uint64_t hash = 0x9E3779B97F4A7C15U; // the stored hashes look random: they compress not at all
    const std::string letters = "Das ist ein Test im Sandkasten mit vierzig";
    std::size_t typed = 0;
    for (int frame = 1; frame <= 3600; ++frame) {
        const int t = frame % 600;
        input.KeyPresses = {};
        input.Text.clear();
        input.Wheel = 0;
        // A slow figure eight over the picture, a little every frame, standing still at times.
        if (t < 450) {
            const double a = frame / 90.0;
            input.Pointer = platform::PicturePoint{320 + static_cast<int>(250 * std::sin(a)),
                                                   240 + static_cast<int>(180 * std::sin(2 * a))};
        }
        input.Button = t >= 100 && t < 220 ? platform::InputSnapshot::kDown : 0; // a stroke every 10 s
        if (t >= 300 && t < 300 + 7 * 8 && (t - 300) % 8 == 0 && typed < 40)
            input.Text = letters.substr(typed++, 1);
        if (t == 400)
            input.KeyPresses[kScanBackspace] = 2;
        if (frame == 2500)
            input.KeyPresses[kScanDelete] = 1;
        if (frame == 2600) {
            input.Keys[kScanLeftCtrl] = platform::InputSnapshot::kDown;
            input.KeyPresses[kScanZ] = 1;
        }
        if (frame == 2601)
            input.Keys[kScanLeftCtrl] = 0;
        if (t == 500)
            input.Wheel = 2;
        hash = hash * 6364136223846793005U + 1442695040888963407U;
        writer.AddFrame(input, Checkpoint{hash, ~hash});
    }
    const std::vector<std::uint8_t> file = Deflate(writer.Finish(60000));
    const std::size_t address = 40 + (file.size() * 4 + 2) / 3; // the page's origin, "#replay=", base64url
    std::cout << "a minute of the sandbox: " << file.size() << " bytes as a file, about " << address
              << " characters as a share address\n";
    EXPECT_LE(file.size(), 8U * 1024);

    // The small file is the whole minute: every frame, every letter and every stroke read back.
    InflateSource source(file);
    Reader reader(source);
    platform::InputSnapshot read;
    std::optional<Checkpoint> checkpoint;
    std::string readText;
    int buttonFrames = 0;
    while (reader.NextFrame(read, checkpoint)) {
        readText += read.Text;
        buttonFrames += read.Button == platform::InputSnapshot::kDown;
    }
    EXPECT_EQ(reader.FramesRead(), 3600U);
    EXPECT_EQ(readText, letters.substr(0, typed));
    EXPECT_EQ(typed, 40U);
    EXPECT_EQ(buttonFrames, 6 * 120);
}

std::vector<std::uint8_t> Inflated(const File& file)
{
    std::vector<std::uint8_t> bytes;
    const std::unique_ptr<ByteSource> source = file.Frames();
    std::uint8_t byte = 0;
    while (source->Read({&byte, 1}))
        bytes.push_back(byte);
    return bytes;
}

std::string ReadRefusal(const std::filesystem::path& path)
{
    try {
        File::Read(path);
    } catch (const EReplayFile& error) {
        return error.what();
    }
    return "accepted";
}

class ReplayFileOnDisk : public ::testing::Test {
protected:
    TemporaryLogDirectory folder; // a folder of the test's own
    std::filesystem::path Place(const char* name) const { return folder.Path() / name; }
};

TEST_F(ReplayFileOnDisk, AWrittenReplayReadsBackAsTheSameReplay)
{
    const std::vector<std::uint8_t> raw = SampleReplay(300);
    WriteFile(Place("run.dxreplay"), raw);
    const File file = File::Read(Place("run.dxreplay"));
    EXPECT_EQ(file.GetHeader().FrameCount, 300U);
    EXPECT_EQ(Inflated(file), raw);
}

TEST_F(ReplayFileOnDisk, WhatCannotBePlayedIsRefusedNamingTheFile)
{
    const std::filesystem::path damaged = Place("damaged.dxreplay");
    std::vector<std::uint8_t> bytes = Deflate(SampleReplay(120));
    bytes.resize(bytes.size() - 5);
    os::WriteFileAtomically(damaged, bytes);
    std::filesystem::create_directory(Place("folder"));
    const std::filesystem::path huge = Place("huge.dxreplay");
    std::ofstream(huge).close();
    std::filesystem::resize_file(huge, kMaxFileSize + 1); // sparse: costs no disk

    EXPECT_EQ(ReadRefusal(damaged), damaged.string() + ": the replay is truncated after its last frame");
    EXPECT_NE(ReadRefusal(Place("missing.dxreplay")).find("missing.dxreplay"), std::string::npos);
    EXPECT_NE(ReadRefusal(Place("folder")).find("folder"), std::string::npos);
    EXPECT_EQ(ReadRefusal(huge), huge.string() + ": the file is too large for a replay (over 64 MiB)");
}

TEST_F(ReplayFileOnDisk, AFailedWriteLeavesTheOldReplay)
{
    const std::filesystem::path target = Place("kept.dxreplay");
    WriteFile(target, SampleReplay(10));
    const std::string before = folder.Read("kept.dxreplay");
    // A folder where the new file's temporary would go cannot take it: the write fails whole.
    EXPECT_THROW(WriteFile(Place("no-such-folder/new.dxreplay"), SampleReplay(10)), os::EFileWrite);
    EXPECT_FALSE(std::filesystem::exists(Place("no-such-folder")));
    EXPECT_EQ(folder.Read("kept.dxreplay"), before);
}

// The session every target plays in its own tests (the renderer natively and under wine, the page
// in Chromium) is committed as a file. It must stay what the script records: a change to the
// scene, the input or the format shows here first.
class CommittedSession : public GlyphsLoadedTest {};

// Records a script (played to its end by playToItsEnd(backend, frame, requestCheckpoint)) and
// compares it with the committed file; a difference leaves the new recording beside it.
template <class PlayToItsEnd>
void ExpectRecordedAgain(PlayToItsEnd playToItsEnd, const std::string& file, const std::string& committedAt)
{
    platform::HeadlessBackend backend;
    std::int64_t now = 0;
    Replays replays(backend, "1.0.0", [&now] { return now; });
    platform::DxAdapter adapter(replays.Backend());
    TShellOptions options{.Seed = 20261217, .Sandbox = true};
    replays.Record(options);
    replays.Attach(options);
    TShell shell(adapter, std::move(options));
    shell.InitAll();
    playToItsEnd(
        backend,
        [&] {
            shell.Frame();
            now += 16'666'667;
        },
        [&] { replays.RequestCheckpoint(); });
    const std::vector<std::uint8_t> recorded = replays.FinishRecording();

    std::vector<std::uint8_t> committed;
    try {
        committed = Inflated(File::Read(file));
    } catch (const EReplayFile& error) {
        ADD_FAILURE() << error.what();
    }
    if (committed != recorded) {
        const std::string fresh = file.substr(0, file.size() - std::string(".dxreplay").size()) + ".new.dxreplay";
        WriteFile(fresh, recorded);
        FAIL() << "the script no longer records " << committedAt << "; if that is meant, copy " << fresh
               << " from the test's folder over it";
    }
}

TEST_F(CommittedSession, IsTheSandboxScriptRecordedAgain)
{
    ExpectRecordedAgain([](auto&&... arguments) { PlaySandboxScriptToItsEnd(arguments...); },
                        "sandbox-session.dxreplay", "tests/data/sandbox-session.dxreplay");
}

// The session of every tool, played by every target with the fuzzer's short sessions.
TEST_F(CommittedSession, IsTheToolsScriptRecordedAgain)
{
    ExpectRecordedAgain([](auto&&... arguments) { PlayToolsScriptToItsEnd(arguments...); }, "sessions/tools.dxreplay",
                        "tests/data/sessions/tools.dxreplay");
}

// Checkpoints of a replay in the order of its frames.
std::vector<std::pair<std::uint32_t, Checkpoint>> Checkpoints(const File& file)
{
    const std::unique_ptr<ByteSource> frames = file.Frames();
    Reader reader(*frames);
    std::vector<std::pair<std::uint32_t, Checkpoint>> found;
    platform::InputSnapshot input;
    std::optional<Checkpoint> checkpoint;
    while (reader.NextFrame(input, checkpoint))
        if (checkpoint)
            found.emplace_back(reader.FramesRead(), *checkpoint);
    return found;
}

// Plays a committed recording of an older version to its end: every stored hash agrees.
void ExpectPlaysToItsEnd(const File& old)
{
    platform::HeadlessBackend backend;
    Replays replays(backend, "1.0.0");
    platform::DxAdapter adapter(replays.Backend());
    TShellOptions options;
    replays.Play(old.Frames(), old.GetHeader(), options, true);
    replays.Attach(options);
    TShell shell(adapter, std::move(options));
    shell.InitAll();
    for (std::uint32_t frame = 0; frame < old.GetHeader().FrameCount; ++frame)
        ASSERT_NO_THROW(shell.Frame()) << "frame " << frame + 1;
    EXPECT_EQ(replays.GetSession().FramesPlayed(), old.GetHeader().FrameCount);
    EXPECT_TRUE(dynamic_cast<const TSandkasten&>(shell.Scene()).Angehalten() == false);
}

// The same session as recorded by the versions before: version 1, when Space stopped the flow
// and '.' stepped it, and version 2, with a flags byte. Both still play in step to their ends,
// through the scene the new keys make, to the hashes the current version stores.
TEST_F(CommittedSession, OlderVersionsRecordingsPlayAsTheyWereRecorded)
{
    const File now = File::Read("sandbox-session.dxreplay");
    EXPECT_EQ(now.GetHeader().FormatVersion, kFormatVersion);
    for (const auto& [name, version] : {std::pair("sandbox-session-v1.dxreplay", 1), std::pair("sandbox-session-v2.dxreplay", 2)}) {
        SCOPED_TRACE(name);
        const File old = File::Read(name);
        ASSERT_EQ(old.GetHeader().FormatVersion, version);
        EXPECT_EQ(Checkpoints(old), Checkpoints(now));
        ExpectPlaysToItsEnd(old);
    }
}

} // namespace
