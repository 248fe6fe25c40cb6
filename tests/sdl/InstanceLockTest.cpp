#include "shell/platform/sdl/InstanceLock.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using platform::InstanceLock;

constexpr std::string_view kClass = "DXTest";

// Each test gets a runtime directory of its own.
class InstanceLockTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (const char* previous = std::getenv("XDG_RUNTIME_DIR"))
            previous_ = previous;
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
    EXPECT_EQ(InstanceLock::PathFor("../a b"), directory_ / "dxtest-___a_b.lock");

    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(InstanceLock::PathFor(kClass),
              std::filesystem::temp_directory_path() / ("dxtest-" + std::to_string(::getuid()) + "-DXTest.lock"));
}

TEST_F(InstanceLockTest, HeldFromTakeUntilTheHolderEnds)
{
    EXPECT_FALSE(InstanceLock::IsHeld(kClass));
    {
        InstanceLock holder;
        std::string error;
        ASSERT_TRUE(holder.Take(kClass, error)) << error;
        EXPECT_TRUE(InstanceLock::IsHeld(kClass));

        InstanceLock second;
        EXPECT_FALSE(second.Take(kClass, error));
        EXPECT_NE(error.find("another instance"), std::string::npos) << error;
        EXPECT_FALSE(InstanceLock::IsHeld("Other"));
    }
    EXPECT_FALSE(InstanceLock::IsHeld(kClass));
}

TEST_F(InstanceLockTest, AnotherProcessHoldsItUntilItEnds)
{
    int ready[2];
    int finish[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(finish), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        InstanceLock holder;
        std::string error;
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
    std::filesystem::create_symlink(target, InstanceLock::PathFor(kClass));

    InstanceLock holder;
    std::string error;
    EXPECT_FALSE(holder.Take(kClass, error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(target));
}

} // namespace
