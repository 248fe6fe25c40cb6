#include <csignal>
#include <fstream>
#include <set>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "TestSupport.h"
#include "os/AtomicFile.h"

namespace {

namespace fs = std::filesystem;

std::set<std::string> Names(const fs::path& directory)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.insert(entry.path().filename().string());
    return names;
}

mode_t PermissionsOf(const fs::path& file)
{
    struct stat status {};
    EXPECT_EQ(::stat(file.c_str(), &status), 0) << file;
    return status.st_mode & 07777;
}

struct AtomicFileTest : ::testing::Test {
    TemporaryLogDirectory scratch; // a private directory per test
    const fs::path dir = scratch.Path();
};

TEST_F(AtomicFileTest, ANewFileGetsTheBytesAndTheUmasksMode)
{
    const mode_t previous = ::umask(027);
    os::WriteFileAtomically(dir / "new.bin", std::string_view("abc\0def", 7));
    ::umask(previous);
    EXPECT_EQ(ReadWholeFile(dir / "new.bin"), std::string("abc\0def", 7));
    EXPECT_EQ(PermissionsOf(dir / "new.bin"), 0640U);
    EXPECT_EQ(Names(dir), std::set<std::string>{"new.bin"});
}

// Permission bits stay, set-id bits do not pass to the new content.
TEST_F(AtomicFileTest, AnExistingFileIsReplacedAndKeepsItsMode)
{
    for (const mode_t mode : {0604U, 0755U, 04755U}) {
        SCOPED_TRACE(mode);
        std::ofstream(dir / "old.txt") << "a much longer old content";
        ASSERT_EQ(::chmod((dir / "old.txt").c_str(), mode), 0);
        os::WriteFileAtomically(dir / "old.txt", std::string_view("new"));
        EXPECT_EQ(ReadWholeFile(dir / "old.txt"), "new");
        EXPECT_EQ(PermissionsOf(dir / "old.txt"), mode & 0777U);
        EXPECT_EQ(Names(dir), std::set<std::string>{"old.txt"});
        fs::remove(dir / "old.txt");
    }
}

// Root keeps the owner of a file it rewrites (a user's PNG stays the user's).
TEST_F(AtomicFileTest, RootKeepsTheOwnerOfTheFileItReplaces)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file away";
    std::ofstream(dir / "theirs") << "old";
    ASSERT_EQ(::chown((dir / "theirs").c_str(), 4321, 4322), 0);
    os::WriteFileAtomically(dir / "theirs", std::string_view("new"));
    struct stat status {};
    ASSERT_EQ(::stat((dir / "theirs").c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 4321U);
    EXPECT_EQ(status.st_gid, 4322U);
    EXPECT_EQ(ReadWholeFile(dir / "theirs"), "new");
}

// Relative and absolute links, a chain of two, and a link whose file does not exist yet: the file
// at the end is written, every link stays a link.
TEST_F(AtomicFileTest, LinksAreFollowedAndStay)
{
    fs::create_directory(dir / "real");
    std::ofstream(dir / "real" / "file") << "old";
    fs::create_symlink("real/file", dir / "relative");
    fs::create_symlink(dir / "relative", dir / "chain");
    fs::create_symlink(dir / "real" / "later", dir / "dangling");

    os::WriteFileAtomically(dir / "relative", std::string_view("one"));
    EXPECT_EQ(ReadWholeFile(dir / "real" / "file"), "one");
    os::WriteFileAtomically(dir / "chain", std::string_view("two"));
    EXPECT_EQ(ReadWholeFile(dir / "real" / "file"), "two");
    os::WriteFileAtomically(dir / "dangling", std::string_view("three"));
    EXPECT_EQ(ReadWholeFile(dir / "real" / "later"), "three");

    for (const char* link : {"relative", "chain", "dangling"})
        EXPECT_TRUE(fs::is_symlink(dir / link)) << link;
    EXPECT_EQ(Names(dir / "real"), (std::set<std::string>{"file", "later"}));
}

// Neither the write nor the check may replace anything but a regular file; the refused place is
// left exactly as it was.
TEST_F(AtomicFileTest, DirectoriesDevicesFifosAndLinkLoopsAreRefused)
{
    fs::create_directory(dir / "directory");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_symlink("fifo", dir / "to-fifo");
    fs::create_symlink("/dev/null", dir / "to-device");
    fs::create_symlink("loop", dir / "loop");
    const std::set<std::string> before = Names(dir);

    for (const char* name : {"directory", "fifo", "to-fifo", "to-device", "loop", "directory/"}) {
        SCOPED_TRACE(name);
        const fs::path target = dir / name;
        EXPECT_THROW(os::CheckWritableAtomically(target), os::EFileWrite);
        try {
            os::WriteFileAtomically(target, std::string_view("x"));
            ADD_FAILURE() << "written";
        } catch (const os::EFileWrite& error) {
            EXPECT_NE(std::string(error.what()).find(target.string()), std::string::npos) << error.what();
        }
    }
    EXPECT_EQ(Names(dir), before);
    EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// A name as long as the file system allows (255 bytes) still has a temporary name that fits; one
// byte more is refused by the check already.
TEST_F(AtomicFileTest, TheLongestLegalNameCanBeCheckedAndWritten)
{
    for (const std::size_t length : {1U, 20U, 31U, 32U, 33U, 250U, 255U}) {
        SCOPED_TRACE(length);
        const fs::path target = dir / std::string(length, 'n');
        EXPECT_NO_THROW(os::CheckWritableAtomically(target));
        EXPECT_FALSE(fs::exists(target));
        EXPECT_NO_THROW(os::WriteFileAtomically(target, std::string_view("ok")));
        EXPECT_EQ(ReadWholeFile(target), "ok");
        fs::remove(target);
    }
    EXPECT_THROW(os::CheckWritableAtomically(dir / std::string(256, 'n')), os::EFileWrite);
    EXPECT_TRUE(Names(dir).empty());
}

TEST_F(AtomicFileTest, AMissingDirectoryIsRefusedByCheckAndWrite)
{
    EXPECT_THROW(os::CheckWritableAtomically(dir / "missing" / "file"), os::EFileWrite);
    EXPECT_THROW(os::WriteFileAtomically(dir / "missing" / "file", std::string_view("x")), os::EFileWrite);
    EXPECT_THROW(os::CheckWritableAtomically(""), os::EFileWrite);
    EXPECT_TRUE(Names(dir).empty());
}

// A write that fails half-way (here: over the process's file size limit, which holds for root
// too) leaves the old content and no temporary file.
TEST_F(AtomicFileTest, AFailedWriteLeavesTheOldFileAndNoTemporary)
{
    std::ofstream(dir / "kept") << "old";
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 1000;
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string big(5000, 'b');
    EXPECT_THROW(os::WriteFileAtomically(dir / "kept", std::string_view(big)), os::EFileWrite);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(ReadWholeFile(dir / "kept"), "old");
    EXPECT_EQ(Names(dir), std::set<std::string>{"kept"});
}

} // namespace
