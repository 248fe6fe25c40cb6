// The replay format: scripted snapshots through the writer and back through the reader, its limits,
// and a table of damaged files with what the reader says of each.

#include <functional>

#include <gtest/gtest.h>

#include "replay/ReplayFormat.h"

namespace {

using platform::InputSnapshot;
using platform::PicturePoint;
using namespace replay;

// Tests the replay format from both ends. Written runs snapshots through a Writer, and Read drives
// a Reader over the bytes until NextFrame finds no more; Refusal wraps Read and turns an
// EReplayFile into its message. The damage tests patch written bytes at fixed offsets or append
// frames built by hand to a header without frames. Those offsets hold only while SampleHeader's
// version and title keep their lengths, which kHeaderSize counts in.
Header SampleHeader()
{
    // The title literal is split before its last letter because e is a hex digit: in one piece the
    // escape would run on as \xDFe. The title is five bytes long, as is the version.
    return Header{.ProgramVersion = "1.0.0", .Seed = 31337, .Scene = StartScene::Sandbox,
                  .TitleText = "Gr\xFC\xDF" "e", .MilliFramesPerSecond = 0, .FrameCount = 0};
}

Checkpoint CheckpointOf(std::uint32_t frame)
{
    // Both hashes change with the frame number, each in its own way, so a checkpoint stored for
    // the wrong frame or with its halves swapped cannot compare equal. For frame 60 (0x3C) they
    // end in CDD3 and 324C.
    return Checkpoint{0x0123456789ABCDEFULL ^ frame, 0xFEDCBA9876543210ULL + frame};
}

// A session as a user makes it: idle frames, a pour along a drag, typing, quick Backspaces, Tab,
// Delete, and Esc at the end (which a replay never keeps).
std::vector<InputSnapshot> ScriptedFrames()
{
    // Index k here is frame k + 1 in the format. A length of 130 puts the last frame between two
    // multiples of 60, so its hashes are there only because it is the last.
    std::vector<InputSnapshot> frames(130);
    frames[3].MotionX = -7;
    frames[3].MotionY = 300000; // large motions take more bytes, nothing else
    frames[4].Pointer = PicturePoint{12, 34};
    frames[5].Button = InputSnapshot::kDown;
    frames[5].ButtonPresses = 1;
    frames[5].Pointer = PicturePoint{639, 479};
    // The drag ends at index 19 with x = 119, the point that the loop at the end carries on.
    for (int k = 6; k < 20; ++k) {
        frames[k].Button = InputSnapshot::kDown;
        frames[k].Pointer = PicturePoint{100 + k, 200};
    }
    frames[21].Text = "Hallo \x80";
    frames[21].Wheel = -3;
    frames[22].Wheel = 70000; // a wheel turned fast
    frames[22].Keys[0x0E] = InputSnapshot::kDown;
    // State and presses are separate: three presses fall into this frame although the key can only
    // be down once, and the next frame has the key down with no new press.
    frames[22].KeyPresses[0x0E] = 3;
    frames[23].Keys[0x0E] = InputSnapshot::kDown; // held
    frames[60].Keys[0x0F] = InputSnapshot::kDown;
    frames[60].KeyPresses[0x0F] = 1;
    frames[61].KeyPresses[0x0F] = 2; // two taps between two frames
    frames[61].Keys[0x0F] = InputSnapshot::kDown;
    frames[30].RightButton = InputSnapshot::kDown; // an erasing stroke over two frames
    frames[30].RightButtonPresses = 1;
    frames[31].RightButton = InputSnapshot::kDown;
    frames[31].MiddleButtonPresses = 2; // two quick clicks between two polls
    frames[31].MiddleButton = InputSnapshot::kDown;
    frames[90].Keys[0x80 + 0x53] = InputSnapshot::kDown;
    frames[90].KeyPresses[0x80 + 0x53] = 255;
    frames[129].Keys[0x01] = InputSnapshot::kDown;
    frames[129].KeyPresses[0x01] = 1;
    frames[129].CloseRequested = true;
    // Indices 24 to 129 get the drag's last point, so the pointer rests there instead of
    // vanishing. Indices 20 to 23 stay without a pointer, which makes the script cover a pointer
    // that goes away and comes back.
    for (InputSnapshot& frame : frames) // what stays between frames stays
        if (&frame > &frames[23] && !frame.Pointer)
            frame.Pointer = PicturePoint{119, 200};
    return frames;
}

std::vector<std::uint8_t> Written(const std::vector<InputSnapshot>& frames, std::uint32_t rate = 59940)
{
    Writer writer(SampleHeader());
    // Every frame is offered a checkpoint, numbered from 1; which of them reach the file is the
    // writer's choice, and the round trip below checks it.
    for (std::size_t k = 0; k < frames.size(); ++k)
        writer.AddFrame(frames[k], CheckpointOf(static_cast<std::uint32_t>(k + 1)));
    return writer.Finish(rate);
}

struct ReadBack {
    Header Head;
    std::vector<InputSnapshot> Frames;
    std::vector<std::pair<std::uint32_t, Checkpoint>> Checkpoints;
};

ReadBack Read(std::span<const std::uint8_t> bytes)
{
    MemorySource source(bytes);
    Reader reader(source);
    // The header is taken before the frame loop, and ReadBack owns its data, so callers may pass a
    // temporary vector as bytes.
    ReadBack back{reader.GetHeader(), {}, {}};
    InputSnapshot input;
    std::optional<Checkpoint> checkpoint;
    // One input and one checkpoint serve all frames, so this relies on NextFrame emptying
    // checkpoint where a frame has no hashes. Otherwise the hashes of frame 60 would be listed
    // again under 61.
    while (reader.NextFrame(input, checkpoint)) {
        back.Frames.push_back(input);
        if (checkpoint)
            back.Checkpoints.emplace_back(reader.FramesRead(), *checkpoint);
    }
    return back;
}

TEST(ReplayFormat, ScriptedSnapshotsComeBackAsTheSceneSawThem)
{
    const std::vector<InputSnapshot> frames = ScriptedFrames();
    const ReadBack back = Read(Written(frames));

    // The writer was given 0 for both rate and frame count; the values expected here come from
    // Finish and from the number of frames added.
    Header expected = SampleHeader();
    expected.MilliFramesPerSecond = 59940;
    expected.FrameCount = 130;
    EXPECT_EQ(back.Head, expected);
    ASSERT_EQ(back.Frames.size(), frames.size());
    for (std::size_t k = 0; k < frames.size(); ++k)
        EXPECT_EQ(back.Frames[k], SceneInput(frames[k])) << "frame " << k + 1;
    // The loop above compares with SceneInput, so it would also pass if SceneInput let Esc or the
    // close request through. These two checks rule that out.
    EXPECT_EQ(back.Frames[129].Keys[1], 0) << "Esc ends a run; it is never kept";
    EXPECT_FALSE(back.Frames[129].CloseRequested);
    // Every 60 frames and the last.
    EXPECT_EQ(back.Checkpoints, (std::vector<std::pair<std::uint32_t, Checkpoint>>{
                                    {60, CheckpointOf(60)}, {120, CheckpointOf(120)}, {130, CheckpointOf(130)}}));
}

TEST(ReplayFormat, AnIdleFrameTakesOneByte)
{
    // Both lengths end on a frame that is hashed only for being last. 119 frames have hashes at 60
    // and 119, 121 frames at 60, 120 and 121, so the difference is two flag bytes and one
    // checkpoint of 16 bytes; header and first frame cancel out.
    const std::vector<std::uint8_t> idle = Written(std::vector<InputSnapshot>(119));
    const std::vector<std::uint8_t> more = Written(std::vector<InputSnapshot>(121));
    // Two more frames, the one at 120 with its hashes.
    EXPECT_EQ(more.size() - idle.size(), 2U + 16U);
}

TEST(ReplayFormat, AnEmptyReplayAndTheHeadersLimits)
{
    const ReadBack empty = Read(Written({}));
    EXPECT_EQ(empty.Head.FrameCount, 0U);
    EXPECT_TRUE(empty.Frames.empty());

    Header longVersion = SampleHeader();
    longVersion.ProgramVersion = std::string(kMaxVersionLength + 1, '1');
    // Construction and Finish stand in one statement, so the test holds whichever of the two
    // throws.
    EXPECT_THROW(Writer(longVersion).Finish(0), EReplayFile);
    Header longText = SampleHeader();
    // The longest title allowed must survive the round trip; one byte more must throw.
    longText.TitleText = std::string(kMaxTitleLength, 'A');
    EXPECT_EQ(Read(Writer(longText).Finish(0)).Head.TitleText, longText.TitleText);
    longText.TitleText += 'A';
    EXPECT_THROW(Writer(longText).Finish(0), EReplayFile);
}

// Gives the reader's message, or "accepted" when the replay reads to its end. Only EReplayFile is
// caught: another exception escapes and fails the test.
std::string Refusal(std::span<const std::uint8_t> bytes)
{
    try {
        Read(bytes);
    } catch (const EReplayFile& error) {
        return error.what();
    }
    return "accepted";
}

// The header's bytes: magic 8, format 2, version 1 + 5, seed 4, scene 1, text 1 + 5, rate 4, count 4.
constexpr std::size_t kHeaderSize = 8 + 2 + 6 + 4 + 1 + 6 + 4 + 4;

TEST(ReplayFormat, DamagedFilesAreRefusedWithWhatIsWrong)
{
    const std::vector<std::uint8_t> good = Written(ScriptedFrames());
    struct Case {
        const char* Name;
        std::function<void(std::vector<std::uint8_t>&)> Damage;
        const char* Message;
    };
    auto setByte = [](std::size_t at, std::uint8_t value) {
        // The returned lambda copies at and value, which are parameters and gone by the time
        // Damage runs.
        return [=](std::vector<std::uint8_t>& b) { b[at] = value; };
    };
    auto setWord = [](std::size_t at, std::uint32_t value) {
        return [=](std::vector<std::uint8_t>& b) {
            // Lowest byte first, the order the header's words are stored in: 131 becomes 83 00 00
            // 00.
            for (int k = 0; k < 4; ++k)
                b[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(value >> (8 * k));
        };
    };
    // 35 - 4 = 31, as the frame count is the header's last field.
    const std::size_t frameCountAt = kHeaderSize - 4;
    // The format version starts at 8, the version's length byte is at 10 and the scene at 20. A
    // changed frame count moves where hashes are due: with 131, frame 130 is neither last nor a
    // multiple of 60, so its hashes do not belong; with 129, frame 129 becomes the last and has
    // none. Cutting to 15 bytes ends inside the version text, which fills 11 to 15.
    const Case cases[] = {
        {"empty", [](auto& b) { b.clear(); }, "this is not a replay file"},
        {"another file", setByte(0, 'P'), "this is not a replay file"},
        {"too new", setByte(8, 4), "the replay's format version 4 is newer than this program reads (3)"},
        {"format 0", setByte(8, 0), "the replay is damaged in its header: format version 0"},
        {"version too long", setByte(10, 33), "the replay is damaged in its header: a program version of 33 bytes"},
        {"unknown scene", setByte(20, 2), "the replay is damaged in its header: starting scene 2"},
        {"huge frame count", setWord(frameCountAt, 0xFFFFFFFFU),
         "the replay is damaged in its header: 4294967295 frames"},
        {"more frames than there are", setWord(frameCountAt, 131),
         "the replay is damaged in frame 130: hashes where none belong"},
        {"fewer frames than there are", setWord(frameCountAt, 129),
         "the replay is damaged in frame 129: its hashes are missing"},
        {"cut in the header", [](auto& b) { b.resize(15); }, "the replay is truncated in its header"},
        {"cut in a frame", [](auto& b) { b.resize(b.size() - 3); }, "the replay is truncated in frame 130"},
        {"bytes after the last frame", [](auto& b) { b.push_back(0); },
         "the replay is damaged: there are bytes after its last frame"},
    };
    for (const Case& c : cases) {
        // Each case damages its own copy, so no damage carries over to the next.
        std::vector<std::uint8_t> bytes = good;
        c.Damage(bytes);
        EXPECT_EQ(Refusal(bytes), c.Message) << c.Name;
    }
}

// Counts a frame's fields claim are checked against what the format allows, before anything is
// taken for them.
TEST(ReplayFormat, AFramesCountsAreCheckedBeforeTheyAreBelieved)
{
    // Finish without frames leaves the bare header. Setting the count's low byte to 1 then makes
    // the appended bytes frame 1, which is also the last frame and therefore needs hashes.
    auto oneFrame = [](std::vector<std::uint8_t> frame) {
        Writer writer(SampleHeader());
        std::vector<std::uint8_t> bytes = writer.Finish(0);
        bytes[kHeaderSize - 4] = 1;
        bytes.insert(bytes.end(), frame.begin(), frame.end());
        return bytes;
    };
    const std::vector<std::uint8_t> hashes(16, 0);
    // Appends the 16 bytes that flag 0x40 announces. The reader does not compare hashes with
    // anything, so zeros will do.
    auto withHashes = [&](std::vector<std::uint8_t> frame) {
        frame.insert(frame.end(), hashes.begin(), hashes.end());
        return frame;
    };
    // Numbers carry seven bits a byte, lowest first, so FF FF FF FF 0F is 4294967295. That still
    // fits 32 bits, and it is the limit on the text's length that refuses it.
    EXPECT_EQ(Refusal(oneFrame(withHashes({0x60, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}))),
              "the replay is damaged in frame 1: a typed text of 4294967295 bytes");
    EXPECT_EQ(Refusal(oneFrame(withHashes({0x60, 0x00}))), "the replay is damaged in frame 1: a typed text of 0 bytes");
    EXPECT_EQ(Refusal(oneFrame(withHashes({0x41, 0x81, 0x02}))), "the replay is damaged in frame 1: a list of keys of 257");
    // Key 5 listed twice: the keys must strictly ascend, so a repeat counts as out of order.
    EXPECT_EQ(Refusal(oneFrame(withHashes({0x41, 0x02, 0x05, 0x05}))),
              "the replay is damaged in frame 1: the keys out of order");
    EXPECT_EQ(Refusal(oneFrame(withHashes({0x42, 0x01, 0x0E, 0x00}))),
              "the replay is damaged in frame 1: a key pressed 0 times");
    // A pointer lies on the picture, 0 to 639 and 0 to 479: one past either edge is refused.
    const std::pair<std::vector<std::uint8_t>, const char*> pointers[] = {
        {{0x50, 0x01, 0x80, 0x05, 0x00}, "the replay is damaged in frame 1: a pointer outside the picture"}, // 640, 0
        {{0x50, 0x01, 0x00, 0xE0, 0x03}, "the replay is damaged in frame 1: a pointer outside the picture"}, // 0, 480
        {{0x50, 0x01, 0xFF, 0x04, 0xDF, 0x03}, "accepted"},                                                 // 639, 479
    };
    for (const auto& [frame, refusal] : pointers)
        EXPECT_EQ(Refusal(oneFrame(withHashes(frame))), refusal);
    // The fifth byte has room for four more bits only; 0xFF brings seven, and a further byte after
    // it.
    EXPECT_EQ(Refusal(oneFrame(withHashes({0x44, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}))),
              "the replay is damaged in frame 1: a number beyond 32 bits");
    // 0xC0 0x01 is 0x40 + 0x80, hashes and wheel. The wheel's value follows the hashes, hence the
    // push_back after withHashes.
    std::vector<std::uint8_t> stillWheel = withHashes({0xC0, 0x01}); // the flags 0xC0 as a varint
    stillWheel.push_back(0x00);
    EXPECT_EQ(Refusal(oneFrame(stillWheel)), "the replay is damaged in frame 1: a wheel turned by 0 notches");
    std::vector<std::uint8_t> rightButton = withHashes({0xC0, 0x02}); // hashes and the right button
    rightButton.insert(rightButton.end(), {0x05, 0x00});
    EXPECT_EQ(Refusal(oneFrame(rightButton)), "the replay is damaged in frame 1: a right button state 5");
    std::vector<std::uint8_t> middleButton = withHashes({0xC0, 0x04});
    middleButton.insert(middleButton.end(), {0x80, 0x03});
    EXPECT_EQ(Refusal(oneFrame(middleButton)), "accepted");
    // 0xC0 0x08 is 0x40 + 0x400, one bit above the middle button's 0x200.
    EXPECT_EQ(Refusal(oneFrame(withHashes({0xC0, 0x08}))),
              "the replay is damaged in frame 1: flags with fields this format does not have");
    EXPECT_EQ(Refusal(oneFrame({0x00})), "the replay is damaged in frame 1: its hashes are missing");
}

// Versions 1 and 2 have a flags byte, whose bit 7 is the wheel; no button but the left one.
TEST(ReplayFormat, AVersionTwoFrameHasAFlagsByte)
{
    Writer writer(SampleHeader());
    std::vector<std::uint8_t> bytes = writer.Finish(0);
    bytes[8] = 2;
    bytes[kHeaderSize - 4] = 1;
    // Here 0xC0 is the whole flags field, hashes and wheel. Read as a version 3 varint it would go
    // on into the first hash byte.
    bytes.push_back(0xC0);
    bytes.insert(bytes.end(), 16, 0);
    bytes.push_back(0x04); // wheel +2
    const ReadBack back = Read(bytes);
    ASSERT_EQ(back.Frames.size(), 1U);
    EXPECT_EQ(back.Frames[0].Wheel, 2);
    EXPECT_EQ(back.Head.FormatVersion, 2);
}

// A recorder hashes only the frames that need it. Every 60th must come with its hashes; a last
// frame without them cannot end a replay, which then ends with the newest 60th.
TEST(ReplayFormat, WithoutHashesForItsLastFrameAReplayEndsAtTheNewestSixtieth)
{
    const std::vector<InputSnapshot> frames = ScriptedFrames(); // 130 frames
    // Frames count from 1 here, so a hashedLast of 0 matches none and leaves only the 60ths
    // hashed.
    auto writeUpTo = [&](std::size_t count, std::size_t hashedLast) {
        Writer writer(SampleHeader());
        for (std::size_t k = 1; k <= count; ++k) {
            const bool hashed = k % kCheckpointInterval == 0 || k == hashedLast;
            writer.AddFrame(frames[k - 1], hashed ? std::optional(CheckpointOf(static_cast<std::uint32_t>(k)))
                                                  : std::nullopt);
        }
        return writer.Finish(60000);
    };
    const ReadBack hashedEnd = Read(writeUpTo(130, 130));
    EXPECT_EQ(hashedEnd.Head.FrameCount, 130U);
    EXPECT_EQ(hashedEnd.Frames.size(), 130U);

    const ReadBack cut = Read(writeUpTo(130, 0));
    EXPECT_EQ(cut.Head.FrameCount, 120U);
    ASSERT_EQ(cut.Frames.size(), 120U);
    EXPECT_EQ(cut.Checkpoints.back(), std::pair(120U, CheckpointOf(120)));
    // Dropping the unhashed tail must not alter the frames kept: they equal the first 120 of the
    // full replay.
    EXPECT_EQ(cut.Frames, std::vector<InputSnapshot>(hashedEnd.Frames.begin(), hashedEnd.Frames.begin() + 120));
    EXPECT_EQ(Read(writeUpTo(59, 0)).Head.FrameCount, 0U);

    Writer missing(SampleHeader());
    // Frame 60 without hashes is taken without complaint; it is the next AddFrame that throws.
    for (std::uint32_t k = 1; k <= 60; ++k)
        missing.AddFrame(frames[k - 1], std::nullopt);
    EXPECT_THROW(missing.AddFrame(frames[60], std::nullopt), std::logic_error);
}

} // namespace
