// A replay file is one zlib stream: it inflates a window at a time, and a damaged or cut stream is
// refused with what is wrong.

#include <gtest/gtest.h>

#include "replay/Deflate.h"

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

} // namespace
