/*
 * Checks that a named lock has one owner at a time, within a process and between two, and that its
 * file lies at a predictable path. The tests ask where the lock file belongs, take the lock
 * through a local object, query it by name, then end the owner's scope or process to see it freed.
 * They share process-wide environment variables, so each fixture saves them, points them at a
 * fresh directory and puts them back. The second fixture builds on the first and undoes its own
 * change before the base undoes the rest.
 */
#include "os/InstanceLock.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using os::InstanceLock;

constexpr std::string_view kClass = "DXTest";

// Each test gets a runtime directory of its own.
class InstanceLockTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Copied into a string, since the pointer from getenv may not survive the setenv below. An
        // empty optional means the variable was unset, which differs from set but empty.
        if (const char* previous = std::getenv("XDG_RUNTIME_DIR"))
            previous_ = previous;
        // mkdtemp overwrites the six X's in place, so this must be a writable string, and it holds
        // the real name only after the call.
        std::string pattern = (std::filesystem::temp_directory_path() / "instance-lock-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        directory_ = pattern;
        ::setenv("XDG_RUNTIME_DIR", directory_.c_str(), 1);
    }
    void TearDown() override
    {
        if (previous_)
            ::setenv("XDG_RUNTIME_DIR", previous_->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        std::filesystem::remove_all(directory_);
    }

    std::filesystem::path directory_;
    std::optional<std::string> previous_;
};

TEST_F(InstanceLockTest, LockFileIsNamedAfterTheClass)
{
    EXPECT_EQ(InstanceLock::PathFor(kClass), directory_ / "dxtest-DXTest.lock");
    // Characters are replaced one for one: the two dots and the slash give ___ and the space gives
    // _, so the name cannot climb out of the directory.
    EXPECT_EQ(InstanceLock::PathFor("../a b"), directory_ / "dxtest-___a_b.lock");

    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(InstanceLock::PathFor(kClass), std::filesystem::temp_directory_path() /
                                                 ("dxtest-" + std::to_string(::geteuid())) / "dxtest-DXTest.lock");
}

// Without XDG_RUNTIME_DIR the lock sits in the shared temporary directory (here the test's own,
// through TMPDIR), inside a directory that must be this user's alone.
class PrivateLockDirectoryTest : public InstanceLockTest {
protected:
    void SetUp() override
    {
        // The base runs first, so that the directory is made under the real temporary directory
        // and directory_ is filled before TMPDIR is pointed at it.
        InstanceLockTest::SetUp();
        if (const char* previous = std::getenv("TMPDIR"))
            previousTemporary_ = previous;
        ::unsetenv("XDG_RUNTIME_DIR");
        ::setenv("TMPDIR", directory_.c_str(), 1);
    }
    void TearDown() override
    {
        if (previousTemporary_)
            ::setenv("TMPDIR", previousTemporary_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        InstanceLockTest::TearDown();
    }

    // Only a relative name: directory_ is still empty when members are initialised, so the tests
    // join the two later.
    std::filesystem::path lockDirectory_ = std::filesystem::path("dxtest-" + std::to_string(::geteuid()));
    std::optional<std::string> previousTemporary_;
};

TEST_F(PrivateLockDirectoryTest, IsCreatedWithMode0700AndHoldsTheLock)
{
    const std::filesystem::path lockDirectory = directory_ / lockDirectory_;
    EXPECT_EQ(InstanceLock::PathFor(kClass), lockDirectory / "dxtest-DXTest.lock");
    EXPECT_FALSE(InstanceLock::IsHeld(kClass));
    InstanceLock holder;
    std::string error;
    ASSERT_TRUE(holder.Take(kClass, error)) << error;
    EXPECT_TRUE(InstanceLock::IsHeld(kClass));

    struct stat status {};
    // lstat does not follow links, so a link to a directory would fail the next check. The mask
    // 07777 keeps the set-id and sticky bits, so the mode must be exactly 0700.
    ASSERT_EQ(::lstat(lockDirectory.c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_mode & 07777, 0700U);
    EXPECT_EQ(status.st_uid, ::geteuid());
}

TEST_F(PrivateLockDirectoryTest, ADirectoryOthersCouldWriteIntoIsRefused)
{
    const std::filesystem::path lockDirectory = directory_ / lockDirectory_;
    const std::filesystem::path elsewhere = directory_ / "elsewhere";
    struct Case {
        const char* Name;
        std::function<void()> Plant;
    };
    // The umask cuts mkdir's mode (0777 under umask 022 becomes 0755), so chmod follows where a
    // case needs exact bits.
    const Case cases[] = {
        {"writable by everyone", [&] { ::mkdir(lockDirectory.c_str(), 0777); ::chmod(lockDirectory.c_str(), 0777); }},
        {"readable by the group", [&] { ::mkdir(lockDirectory.c_str(), 0750); ::chmod(lockDirectory.c_str(), 0750); }},
        {"a symbolic link to a private directory",
         [&] {
             ::mkdir(elsewhere.c_str(), 0700);
             std::filesystem::create_directory_symlink(elsewhere, lockDirectory);
         }},
        {"a plain file", [&] { std::ofstream(lockDirectory) << "x"; }},
        {"owned by another user",
         [&] {
             ::mkdir(lockDirectory.c_str(), 0700);
             if (::chown(lockDirectory.c_str(), 65534, 65534) != 0)
                 std::filesystem::remove(lockDirectory); // not root: the case cannot be made
         }},
    };
    for (const Case& sample : cases) {
        // remove_all deletes a link itself and not what it points to, so the link's target is
        // cleared separately.
        std::filesystem::remove_all(lockDirectory);
        std::filesystem::remove_all(elsewhere);
        sample.Plant();
        // Nothing is there when the ownership case could not be planted; it is then skipped, not
        // failed.
        if (!std::filesystem::exists(std::filesystem::symlink_status(lockDirectory)))
            continue;
        InstanceLock holder;
        std::string error;
        EXPECT_FALSE(holder.Take(kClass, error)) << sample.Name;
        EXPECT_NE(error.find(lockDirectory.string()), std::string::npos) << sample.Name << ": " << error;
        // The refusal must leave no lock file behind, neither through the link nor, below, inside
        // a real directory.
        EXPECT_FALSE(std::filesystem::exists(elsewhere / "dxtest-DXTest.lock")) << sample.Name;
        if (std::filesystem::is_directory(std::filesystem::symlink_status(lockDirectory))) {
            EXPECT_FALSE(std::filesystem::exists(lockDirectory / "dxtest-DXTest.lock")) << sample.Name;
        }
    }
}

TEST_F(InstanceLockTest, HeldFromTakeUntilTheHolderEnds)
{
    EXPECT_FALSE(InstanceLock::IsHeld(kClass));
    {
        InstanceLock holder;
        std::string error;
        ASSERT_TRUE(holder.Take(kClass, error)) << error;
        EXPECT_TRUE(InstanceLock::IsHeld(kClass));

        // Two objects in one process must conflict too, which a lock owned per process, such as a
        // POSIX fcntl record lock, would not give.
        InstanceLock second;
        EXPECT_FALSE(second.Take(kClass, error));
        EXPECT_NE(error.find("another instance"), std::string::npos) << error;
        EXPECT_FALSE(InstanceLock::IsHeld("Other"));
    }
    EXPECT_FALSE(InstanceLock::IsHeld(kClass));
}

TEST_F(InstanceLockTest, AnotherProcessHoldsItUntilItEnds)
{
    // ready carries the child's result to the parent and finish carries the go-ahead back, so the
    // parent checks while the child still holds the lock.
    int ready[2];
    int finish[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(finish), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        InstanceLock holder;
        std::string error;
        // Sent as a byte, because a failed expectation in the child would not reach the parent's
        // test result.
        const char taken = holder.Take(kClass, error) ? 'y' : 'n';
        char ignored;
        if (::write(ready[1], &taken, 1) != 1 || ::read(finish[0], &ignored, 1) < 0)
            ::_exit(2);
        ::_exit(0); // the lock goes with the process, without the destructor
    }
    char taken = 0;
    ASSERT_EQ(::read(ready[0], &taken, 1), 1);
    ASSERT_EQ(taken, 'y');

    EXPECT_TRUE(InstanceLock::IsHeld(kClass));
    InstanceLock mine;
    std::string error;
    EXPECT_FALSE(mine.Take(kClass, error));

    ASSERT_EQ(::write(finish[1], "x", 1), 1);
    int status = 0;
    // The byte only lets the child go on; the lock is freed once it has ended, so the wait must
    // come before the next check.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(InstanceLock::IsHeld(kClass));
    EXPECT_TRUE(mine.Take(kClass, error)) << error;
    for (const int descriptor : {ready[0], ready[1], finish[0], finish[1]})
        ::close(descriptor);
}

TEST_F(InstanceLockTest, SymbolicLinkAtTheNameIsRefused)
{
    const std::filesystem::path target = directory_ / "elsewhere";
    // The link dangles: an open that followed it and created the file would make the target, which
    // is why its absence is checked last.
    std::filesystem::create_symlink(target, InstanceLock::PathFor(kClass));

    InstanceLock holder;
    std::string error;
    EXPECT_FALSE(holder.Take(kClass, error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(target));
}

} // namespace
