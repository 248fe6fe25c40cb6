// The single-instance lock on Windows: a lock file in the user's %LOCALAPPDATA%\dxtest, held from
// Take until its owner ends. Another process holding it is covered end to end under wine.

#include "os/InstanceLock.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/TestEnvironment.h"

namespace {

using os::InstanceLock;

constexpr std::string_view kClass = "DXTest";

// Each test gets a LOCALAPPDATA of its own, with a name outside ASCII.
class InstanceLockWin32Test : public testing::Test {
protected:
    void SetUp() override
    {
        if (const char* previous = std::getenv("LOCALAPPDATA"))
            previous_ = previous;
        // The u8 literal makes the path read the name as UTF-8, whatever the narrow code page is.
        // The tests expect the lock's own dxtest folder below this one.
        directory_ = test_environment::MakeTemporaryDirectory("instance-lock") / std::filesystem::path(u8"Lokal \u00fc\u03a9");
        test_environment::SetVariable("LOCALAPPDATA", directory_);
    }
    void TearDown() override
    {
        if (previous_)
            test_environment::SetVariable("LOCALAPPDATA", *previous_);
        else
            test_environment::UnsetVariable("LOCALAPPDATA");
        std::error_code ignored;
        // The parent is removed because directory_ is only the child appended in SetUp. The
        // error_code overload keeps a failed deletion from throwing out of the teardown.
        std::filesystem::remove_all(directory_.parent_path(), ignored);
    }

    std::filesystem::path directory_;
    std::optional<std::string> previous_;
};

TEST_F(InstanceLockWin32Test, LockFileLiesInLocalAppDataAndIsNamedAfterTheClass)
{
    EXPECT_EQ(InstanceLock::PathFor(kClass), directory_ / "dxtest" / "dxtest-DXTest.lock");
    // Both dots, the backslash and the space each become one underscore, so the name stays a
    // single path component.
    EXPECT_EQ(InstanceLock::PathFor("..\\a b"), directory_ / "dxtest" / "dxtest-___a_b.lock");
}

TEST_F(InstanceLockWin32Test, TakeMakesTheFolderAndHoldsTheLockUntilTheHolderEnds)
{
    EXPECT_FALSE(InstanceLock::IsHeld(kClass));
    {
        // The inner scope ends both objects, so the check after it sees the lock after the
        // holder's destructor has run.
        InstanceLock holder;
        std::string error;
        ASSERT_TRUE(holder.Take(kClass, error)) << error;
        EXPECT_TRUE(std::filesystem::is_regular_file(InstanceLock::PathFor(kClass)));
        EXPECT_TRUE(InstanceLock::IsHeld(kClass));

        InstanceLock second;
        EXPECT_FALSE(second.Take(kClass, error));
        EXPECT_NE(error.find("another instance"), std::string::npos) << error;
        EXPECT_FALSE(InstanceLock::IsHeld("Other"));
    }
    EXPECT_FALSE(InstanceLock::IsHeld(kClass));
    // A file left from the first holder must not block a new one: being held depends on a live
    // owner, not on the file's existence.
    InstanceLock again;
    std::string error;
    EXPECT_TRUE(again.Take(kClass, error)) << error;
    // Release frees the lock while the object still lives, which the scope above does not show.
    again.Release();
    EXPECT_FALSE(InstanceLock::IsHeld(kClass));
}

TEST_F(InstanceLockWin32Test, WithoutLocalAppDataTakeFailsAndNothingIsHeld)
{
    // The fixture's teardown restores the variable from previous_, so removing it here does not
    // reach later tests.
    test_environment::UnsetVariable("LOCALAPPDATA");
    InstanceLock holder;
    std::string error;
    EXPECT_FALSE(holder.Take(kClass, error));
    EXPECT_NE(error.find("LOCALAPPDATA"), std::string::npos) << error;
    // With no path to look at, the query answers false.
    EXPECT_FALSE(InstanceLock::IsHeld(kClass));
}

} // namespace
