#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "os/Os.h"

namespace {

TEST(FileNamesTest, WindowsRefusesDeviceNamesAndTrailingDotsOrSpacesAndNothingElse)
{
    struct Case {
        std::string Name;
        std::string Problem; // a part of the reason; "" for a name Windows stores as it is
    };
    const Case cases[] = {
        {"aux", "device aux"},
        {"AUX.png", "device AUX"},
        {"nul.png", "device nul"},
        {"NUL", "device NUL"},
        {"con", "device con"},
        {"Con.tar.gz", "device Con"},   // the part before the first dot
        {"prn .txt", "device prn"},     // spaces before the extension do not count
        {"COM1.png", "device COM1"},
        {"com9", "device com9"},
        {"LPT1", "device LPT1"},
        {"lpt9.webp", "device lpt9"},
        {"COM\u00B9", "device COM\u00B9"}, // superscript one
        {"LPT\u00B3.png", "device LPT\u00B3"},
        {"trail.", "trailing dot or space of 'trail.'"},
        {"trail ", "trailing dot or space of 'trail '"},
        {"aux.png.", "trailing dot"},
        {"...", "trailing dot"},
        {"", ""},
        {".", ""},
        {"..", ""},
        {"auxiliary.png", ""},
        {"con-1.png", ""},
        {"COM0", ""},
        {"COM10", ""},
        {"LPT", ""},
        {"nul_", ""},
        {".nul", ""},       // the part before the first dot is empty
        {"a.aux", ""},
        {"frame-000001.png", ""},
        {"Größe Ω.png", ""},
        {" lead", ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE("'" + test.Name + "'");
        const std::string problem = os::WindowsNameProblem(test.Name);
        if (test.Problem.empty())
            EXPECT_EQ(problem, "");
        else
            EXPECT_NE(problem.find(test.Problem), std::string::npos) << problem;
    }
}

// Windows judges every name of a path, the folders' too; POSIX takes every one as it is.
TEST(FileNamesTest, PathsAreJudgedByTheRulesOfTheSystemTheyAreWrittenOn)
{
    for (const char* path : {"out/aux.png", "NUL", "aux/frame-000001.png", "trail./picture.png", "a/b/trail "}) {
        SCOPED_TRACE(path);
        const std::string problem = os::PathNameProblem(os::PathFromUtf8(path));
#ifdef _WIN32
        EXPECT_NE(problem, "");
#else
        EXPECT_EQ(problem, "");
#endif
    }
    for (const char* path : {"out/picture.png", "./frames/", "../Größe Ω.png", "frames/."})
        EXPECT_EQ(os::PathNameProblem(os::PathFromUtf8(path)), "") << path;
}

TEST(FileNamesTest, PathsFromUtf8KeepEveryCharacter)
{
    const std::filesystem::path path = os::PathFromUtf8("Ω/ä €.webp");
    EXPECT_EQ(os::DisplayName(path), "Ω/ä €.webp");
    EXPECT_EQ(os::DisplayName(path.filename()), "ä €.webp");
    // Windows keeps the name in UTF-16: each character arrives as itself, not as the ANSI code
    // page's reading of its bytes.
#ifdef _WIN32
    EXPECT_EQ(path.native(), L"\u03A9/\u00E4 \u20AC.webp");
#else
    EXPECT_EQ(path.native(), "Ω/ä €.webp");
#endif
}

// user-dirs.dirs as xdg-user-dirs writes it: "$HOME/..." or an absolute path, the last line counts,
// the home folder itself switches the folder off.
TEST(FileNamesTest, ThePicturesFolderIsReadFromUserDirs)
{
    const std::filesystem::path home = "/home/ute";
    const struct {
        std::string File;
        std::string Folder;
    } cases[] = {
        {"XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/home/ute/Bilder"},
        {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_PICTURES_DIR=\"$HOME/My \\\"Pics\\\"\"", "/home/ute/My \"Pics\""},
        {"XDG_PICTURES_DIR=\"/srv/pictures\"\nXDG_PICTURES_DIR=\"$HOME/Fotos\"\n", "/home/ute/Fotos"},
        {"XDG_PICTURES_DIR=\"$HOME/\"\n", ""},
        {"XDG_PICTURES_DIR=\"$HOME\"\n", ""},
        {"XDG_PICTURES_DIR=\"relative/Pictures\"\n", ""},
        {"XDG_PICTURES_DIR=$HOME/unquoted\n", ""},
        {"XDG_PICTURES_DIRS=\"/no\"\n", ""},
        {"", ""},
    };
    for (const auto& test : cases)
        EXPECT_EQ(os::PicturesDirectoryInUserDirs(test.File, home), os::PathFromUtf8(test.Folder)) << test.File;
}

} // namespace
