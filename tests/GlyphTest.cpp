#include <chrono>
#include <fstream>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TestSupport.h"
#include "runtime/Errors.h"
#include "os/Os.h"
#include "world/scene/Menu1.h"
#include "shell/Main.h"

namespace {

// The current directory changed for the object's lifetime: the next test starts where this one
// did, even when an assertion or an exception ends it early.
class ScopedCurrentDirectory {
public:
    explicit ScopedCurrentDirectory(const std::filesystem::path& directory)
        : previous_(std::filesystem::current_path())
    {
        std::filesystem::current_path(directory);
    }
    ~ScopedCurrentDirectory() { std::filesystem::current_path(previous_); }
    ScopedCurrentDirectory(const ScopedCurrentDirectory&) = delete;
    ScopedCurrentDirectory& operator=(const ScopedCurrentDirectory&) = delete;

private:
    std::filesystem::path previous_;
};

class GlyphTest : public ::testing::Test {
protected:
    ~GlyphTest() override { GibSchriftFrei(); }

    // A glyph file whose record i holds the byte value (i + 1) in cell (column i % 60, row 7),
    // size bytes long.
    std::filesystem::path WriteFile(std::size_t size)
    {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < kZeichenAnzahl; ++i) {
            const std::size_t offset = i * sizeof(TForm) + (i % 60) * 60 + 7;
            if (offset < size)
                bytes[offset] = static_cast<char>(i + 1);
        }
        const auto file = logs.Path() / "font.mtx";
        std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return file;
    }

    TemporaryLogDirectory logs; // a private directory for the files
};

TEST_F(GlyphTest, AFileOfExactlyOrMoreThan256RecordsLoadsByteForByte)
{
    for (std::size_t size : {kGlyphFileSize, kGlyphFileSize + 1, kGlyphFileSize + 5000}) {
        LadeSchrift(WriteFile(size));
        for (std::size_t i = 0; i < kZeichenAnzahl; ++i) {
            ASSERT_TRUE(Schrift[i]) << i;
            const TForm& glyph = *Schrift[i];
            const std::size_t covered = (i % 60) * 60 + 7;
            ASSERT_EQ(glyph[covered], static_cast<std::uint8_t>(i + 1)) << "code " << i << ", size " << size;
            ASSERT_EQ(std::count(glyph.begin(), glyph.end(), 0), glyph.size() - (i == 255 ? 0 : 1))
                << "code " << i; // code 255 stores the byte 0
        }
        GibSchriftFrei();
    }
}

TEST_F(GlyphTest, AShortFileStopsAtTheFirstIncompleteRecord)
{
    for (std::size_t size : {kGlyphFileSize - 1, std::size_t{3599}, std::size_t{0}}) {
        try {
            LadeSchrift(WriteFile(size));
            FAIL() << "loaded a file of " << size << " bytes";
        } catch (const EInOutError& error) {
            EXPECT_NE(error.Message().find("font.mtx"), std::string::npos) << error.Message();
        }
        // The records before the incomplete one were read.
        const std::size_t whole = size / sizeof(TForm);
        if (whole > 0) {
            ASSERT_TRUE(Schrift[whole - 1]);
        }
        GibSchriftFrei();
        for (const auto& glyph : Schrift)
            EXPECT_FALSE(glyph);
    }
}

TEST_F(GlyphTest, AMissingFileIsAnInputOutputError)
{
    EXPECT_THROW(LadeSchrift(logs.Path() / "no-such-font.mtx"), EInOutError);
    EXPECT_THROW(LadeSchrift(logs.Path()), EInOutError); // a directory
}

// Only a regular file is a glyph file. A FIFO must be refused at once: opening one for reading
// would wait for a writer for ever.
TEST_F(GlyphTest, AFifoOrADeviceIsRefusedWithoutWaiting)
{
#if defined(_WIN32)
    GTEST_SKIP() << "FIFOs and /dev/zero in the file system are POSIX";
#elif defined(__EMSCRIPTEN__)
    GTEST_SKIP() << "WebAssembly has no FIFOs and no second thread to watch for the hang";
#else
    const auto fifo = logs.Path() / "font.mtx";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto loading = std::async(std::launch::async, [&] { LadeSchrift(fifo); });
    if (loading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Let the blocked reader go so that the test can end, then report the hang.
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
        loading.wait();
        FAIL() << "loading a FIFO as the glyph file waited for a writer";
    }
    EXPECT_THROW(loading.get(), EInOutError);
    EXPECT_THROW(LadeSchrift("/dev/zero"), EInOutError); // endless bytes, yet no glyph file
#endif
}

// The program looks in the current directory first, then beside its executable (the test program
// has the shipped font.mtx beside it).
TEST_F(GlyphTest, TheDefaultFileIsTheCurrentDirectorysElseTheOneBesideTheProgram)
{
#ifdef __EMSCRIPTEN__
    GTEST_SKIP() << "WebAssembly has no executable file of its own to look beside (under node it is node's)";
#endif
#ifdef _WIN32
    const auto besideProgram = os::ExecutableDirectory() / "font.mtx";
#else
    const auto besideProgram = std::filesystem::canonical("/proc/self/exe").parent_path() / "font.mtx";
#endif
    ASSERT_TRUE(std::filesystem::exists(besideProgram));
    std::filesystem::path fromElsewhere;
    std::filesystem::path withOwnFile;
    {
        const ScopedCurrentDirectory inLogs(logs.Path());
        fromElsewhere = DefaultGlyphFile();
        WriteFile(kGlyphFileSize);
        withOwnFile = DefaultGlyphFile();
    }

    EXPECT_EQ(fromElsewhere, besideProgram);
    EXPECT_EQ(withOwnFile, "font.mtx");
}

TEST_F(GlyphTest, TheShippedFileHasTheTitleLettersAndBlankSpaces)
{
    LadeSchrift("font.mtx"); // beside the test program
    auto inked = [](unsigned char code) {
        const TForm& glyph = *Schrift[code];
        return std::count_if(glyph.begin(), glyph.end(), [](std::uint8_t byte) { return byte != 0; });
    };
    for (unsigned char code : std::string("DasitenT\xe4\xfc"))
        EXPECT_GT(inked(code), 50) << code;
    for (unsigned char code : {0, 9, 31, 32, 127, 160})
        EXPECT_EQ(inked(code), 0) << int{code};
}

} // namespace
