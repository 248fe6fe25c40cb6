// The atomic file writer on Windows: whole files under wide names, a replaced file and no
// temporary left behind, and what is never replaced. The POSIX writer has its own tests.

#include <fstream>
#include <set>
#include <string>

#include "TestSupport.h"
#include "os/AtomicFile.h"

namespace {

namespace fs = std::filesystem;

std::set<fs::path> Names(const fs::path& directory)
{
    std::set<fs::path> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.insert(entry.path().filename());
    return names;
}

struct AtomicFileWin32Test : ::testing::Test {
    TemporaryLogDirectory scratch; // a private directory per test
    const fs::path dir = scratch.Path() / fs::path(u8"Ordner \u00e4\u03a9");
    void SetUp() override { fs::create_directory(dir); }
};

TEST_F(AtomicFileWin32Test, ANewFileUnderAWideNameGetsTheBytesUnchanged)
{
    const fs::path file = dir / fs::path(u8"Bild \u00fc.png");
    const std::string bytes("a\r\nb\nc\0d", 8);
    os::WriteFileAtomically(file, bytes);
    EXPECT_EQ(ReadWholeFile(file), bytes);
    EXPECT_EQ(Names(dir), std::set<fs::path>{file.filename()});
}

TEST_F(AtomicFileWin32Test, AnExistingFileIsReplacedAndNoTemporaryStays)
{
    const fs::path file = dir / "old.txt";
    std::ofstream(file, std::ios::binary) << "the old content, longer than the new";
    os::CheckWritableAtomically(file);
    os::WriteFileAtomically(file, std::string_view("new"));
    EXPECT_EQ(ReadWholeFile(file), "new");
    EXPECT_EQ(Names(dir), std::set<fs::path>{"old.txt"});
}

TEST_F(AtomicFileWin32Test, DirectoriesMissingFoldersAndEmptyPathsAreRefused)
{
    fs::create_directory(dir / "folder");
    for (const fs::path& target : {dir / "folder", dir / "missing" / "file", fs::path(), dir / "."}) {
        EXPECT_THROW(os::CheckWritableAtomically(target), os::EFileWrite) << target;
        EXPECT_THROW(os::WriteFileAtomically(target, std::string_view("x")), os::EFileWrite) << target;
    }
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    EXPECT_TRUE(fs::is_empty(dir / "folder"));
    EXPECT_EQ(Names(dir), std::set<fs::path>{"folder"});
}

} // namespace
