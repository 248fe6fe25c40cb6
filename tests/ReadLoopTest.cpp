// The read loop every system's ReadRegularFile runs, against a file in memory whose reads come
// short, are interrupted or fail where a case says.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "os/ReadLoop.h"
#include "runtime/Errors.h"

namespace {

// A file of size bytes (byte i is i * 7 mod 251) read by calls that give at most chunk bytes each;
// the call numbered interruptAt (from 0) is interrupted by a signal first, the one numbered failAt
// fails with EIO.
struct FakeFile {
    FakeFile(std::size_t size, std::size_t chunk, int interruptAt = -1, int failAt = -1)
        : Size(size), Chunk(chunk), InterruptAt(interruptAt), FailAt(failAt)
    {
    }

    const std::size_t Size, Chunk;
    const int InterruptAt, FailAt;

    std::size_t position = 0;  // where the next read starts
    int calls = 0;             // reads made, an interrupted one not counted
    std::size_t largestAsk = 0;
    bool interrupted = false;

    static std::uint8_t ByteAt(std::size_t at) { return static_cast<std::uint8_t>(at * 7 % 251); }

    os::ReadChunk Read(std::uint8_t* into, std::size_t size)
    {
        const int call = calls++;
        largestAsk = std::max(largestAsk, size);
        if (call == InterruptAt && !interrupted) {
            interrupted = true;
            --calls; // the same call is made again
            return {0, EINTR};
        }
        if (call == FailAt)
            return {0, EIO};
        const std::size_t count = std::min({size, Chunk, Size - position});
        for (std::size_t at = 0; at < count; ++at)
            into[at] = ByteAt(position + at);
        position += count;
        return {count, 0};
    }
};

std::vector<std::uint8_t> ReadAll(FakeFile& file, std::size_t limit)
{
    return os::ReadUpTo("fake.bin", limit,
                        [&file](std::uint8_t* into, std::size_t size) { return file.Read(into, size); });
}

TEST(ReadLoopTest, ShortReadsInterruptionsAndTheLimitGiveTheFilesFirstBytes)
{
    struct Case {
        const char* Name;
        std::size_t Size, Chunk, Limit;
        int InterruptAt;
        std::size_t Expected;
    };
    const Case cases[] = {
        {"small file, one read", 1000, 1 << 20, 1 << 20, -1, 1000},
        {"short reads across the buffer's growth", 300'000, 7'001, 1 << 20, -1, 300'000},
        {"an interrupted read is made again", 300'000, 65'536, 1 << 20, 3, 300'000},
        {"exactly the limit", 131'072, 10'000, 131'072, -1, 131'072},
        {"longer than the limit: cut there", 500'000, 1 << 20, 200'001, -1, 200'001},
        {"longer than the limit, short reads", 500'000, 999, 70'000, 2, 70'000},
        {"an empty file", 0, 100, 1 << 20, -1, 0},
        {"a limit of nothing", 100, 100, 0, -1, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.Name);
        FakeFile file{test.Size, test.Chunk, test.InterruptAt};
        const std::vector<std::uint8_t> bytes = ReadAll(file, test.Limit);
        ASSERT_EQ(bytes.size(), test.Expected);
        for (std::size_t at = 0; at < bytes.size(); ++at)
            ASSERT_EQ(bytes[at], FakeFile::ByteAt(at)) << "byte " << at;
        // Nothing beyond the limit is ever asked for, and a limit of nothing reads nothing.
        EXPECT_LE(file.position, test.Limit);
        EXPECT_LE(file.largestAsk, test.Limit);
        if (test.Limit == 0) {
            EXPECT_EQ(file.calls, 0);
        }
    }
}

TEST(ReadLoopTest, AFailedReadRaisesTheErrorNamingTheFile)
{
    FakeFile file{300'000, 10'000, -1, 5};
    try {
        ReadAll(file, 1 << 20);
        FAIL() << "no error raised";
    } catch (const EInOutError& error) {
        EXPECT_EQ(error.ErrorCode, EIO);
        EXPECT_NE(std::string(error.what()).find("fake.bin"), std::string::npos) << error.what();
    }
    EXPECT_EQ(file.calls, 6); // no read after the failure
}

} // namespace
