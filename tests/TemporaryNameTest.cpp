// The name both atomic writers write under before the rename: hidden, beside the target, never
// longer than the target's name or 32 characters, whichever is more.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "os/TemporaryName.h"

namespace {

TEST(TemporaryNameTest, HiddenBesideTheTargetAndNoLongerThanItsNameOrThirtyTwo)
{
    // Long names by appending: mingw's GCC warns of a false overlap in "." + a long string.
    const auto names = [](const char* before, std::size_t count, const char* after) {
        return std::string(before).append(count, 'n').append(after);
    };
    const struct {
        std::string Place, Expected;
    } cases[] = {
        {"a.png", ".a.png~000000"},
        {"out/frames/a.png", "out/frames/.a.png~000000"},
        {"/abs/x", "/abs/.x~000000"},
        {"abcdefghijklmnopqrstuvwx", ".abcdefghijklmnopqrstuvwx~000000"},   // 24 fit whole: 32 in all
        {"abcdefghijklmnopqrstuvwxyz.png", ".abcdefghijklmnopqrstuvwx~000000"}, // cut to 32 in all
        {names("", 36, ".txt"), names(".", 32, "~000000")}, // as long as the name: 40
        {names("d/", 196, ".bin"), names("d/.", 192, "~000000")},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Place);
        const std::filesystem::path name = os::TemporaryNameBeside(test.Place, 0);
        EXPECT_EQ(name, std::filesystem::path(test.Expected));
        EXPECT_LE(name.filename().native().size(),
                  std::max(std::filesystem::path(test.Place).filename().native().size(), os::kShortNameLimit));
    }
}

// The six characters are the lowest base-36 digits of the mix, the lowest first.
TEST(TemporaryNameTest, TheLastSixCharactersAreTheMixInBaseThirtySix)
{
    const struct {
        std::uint64_t Mix;
        std::string Suffix;
    } cases[] = {
        {0, "000000"},
        {35, "z00000"},
        {1 + 36 * 10, "1a0000"},
        {2176782335ULL, "zzzzzz"},           // 36^6 - 1
        {2176782336ULL + 11, "b00000"},      // only the lowest six digits count
        {UINT64_MAX, "fsgs46"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Mix);
        const std::string name = os::TemporaryNameBeside("f", test.Mix).filename().string();
        EXPECT_EQ(name, std::string(".f~").append(test.Suffix));
    }
}

} // namespace
