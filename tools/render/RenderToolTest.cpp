// Runs the built dxtest-render as a user would: in an empty working directory, with its own log
// directory, and looks only at its exit code, its messages and the files it leaves.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr std::uint16_t kBackground = 10714;

struct RunResult {
    int ExitCode;
    std::string Errors; // standard error
};

struct Rgb {
    std::uint8_t Red, Green, Blue;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

std::string ReadFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::set<std::string> Listing(const fs::path& directory)
{
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(directory))
        names.insert(fs::relative(entry.path(), directory).string());
    return names;
}

std::vector<std::string> Matches(const std::string& text, const std::regex& pattern)
{
    std::vector<std::string> found;
    for (auto match = std::sregex_iterator(text.begin(), text.end(), pattern); match != std::sregex_iterator(); ++match)
        found.push_back((*match)[1].str());
    return found;
}

std::uint16_t WordAt(const std::string& bytes, std::size_t offset)
{
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[offset]) |
                                      (static_cast<std::uint8_t>(bytes[offset + 1]) << 8U));
}

std::uint16_t PixelOfPic(const std::string& pic, int x, int y)
{
    return WordAt(pic, static_cast<std::size_t>(y) * kWidth * 2 + static_cast<std::size_t>(x) * 2);
}

// Decodes a PNG into 8-bit RGB; fails the test unless it is 640 x 480.
std::vector<Rgb> DecodePng(const std::string& bytes)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
        ADD_FAILURE() << "not a PNG: " << image.message;
        return {};
    }
    EXPECT_EQ(image.width, static_cast<png_uint_32>(kWidth));
    EXPECT_EQ(image.height, static_cast<png_uint_32>(kHeight));
    image.format = PNG_FORMAT_RGB;
    std::vector<Rgb> pixels(PNG_IMAGE_SIZE(image) / 3);
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0)
        ADD_FAILURE() << "unreadable PNG: " << image.message;
    return pixels;
}

class RenderToolTest : public ::testing::Test {
protected:
    RenderToolTest()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        std::replace(name.begin(), name.end(), '/', '_');
        root_ = fs::temp_directory_path() / ("dxtest-render-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(root_);
        fs::create_directories(work_ = root_ / "work");
        fs::create_directories(root_ / "logs");
        // Whatever the tool logs goes here, never into the user's own log.
        ::setenv("DXTEST_LOG_DIR", (root_ / "logs").c_str(), 1);
    }
    ~RenderToolTest() override
    {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // Runs the tool in the working directory.
    RunResult Run(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> all{DXTEST_RENDER_BINARY};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& argument : all)
            argv.push_back(argument.data());
        argv.push_back(nullptr);

        const fs::path errors = root_ / "stderr.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, work_.c_str());
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t child = 0;
        const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << argv[0];
            return {-1, ""};
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(errors)};
    }

    std::string Read(const std::string& name) const { return ReadFile(work_ / name); }

    fs::path root_;
    fs::path work_;
};

TEST_F(RenderToolTest, SameSeedGivesByteIdenticalOutputAndAnotherSeedDoesNot)
{
    for (const std::string run : {"a", "b"}) {
        const RunResult result = Run({"--font", DXTEST_FONT_FILE, "--seed", "1234", "--frames", "3",
                                      "--dump-state-at", "0", run + "0", "--dump-state-at", "3", run + "3",
                                      "--png", run + ".png"});
        ASSERT_EQ(result.ExitCode, 0) << result.Errors;
    }
    for (const std::string file : {"0.grid", "0.pic", "0.json", "3.grid", "3.pic", "3.json", ".png"}) {
        SCOPED_TRACE(file);
        EXPECT_FALSE(Read("a" + file).empty());
        EXPECT_EQ(Read("a" + file), Read("b" + file));
    }

    const RunResult other = Run({"--font", DXTEST_FONT_FILE, "--seed", "1235", "--frames", "0",
                                 "--dump-state-at", "0", "c0"});
    ASSERT_EQ(other.ExitCode, 0) << other.Errors;
    EXPECT_NE(Read("a0.grid"), Read("c0.grid"));
}

TEST_F(RenderToolTest, DumpBeforeTheFirstFrameHoldsTheSceneAsBuilt)
{
    const RunResult result = Run({"--font", DXTEST_FONT_FILE, "--seed", "7", "--frames", "0",
                                  "--dump-state-at", "0", "built"});
    ASSERT_EQ(result.ExitCode, 0) << result.Errors;

    const std::string grid = Read("built.grid");
    ASSERT_EQ(grid.size(), 921600U);
    EXPECT_EQ(Read("built.pic").size(), 614400U);
    // Cell (0, 0) and the last cell belong to the border, number 2, height 0.
    EXPECT_EQ(grid.substr(0, 3), std::string("\x02\x00\x00", 3));
    EXPECT_EQ(grid.substr(grid.size() - 3), std::string("\x02\x00\x00", 3));

    const std::string json = Read("built.json");
    EXPECT_NE(json.find("{\"frame\": 0, \"seed\": 7, \"masses\": ["), std::string::npos) << json;

    std::vector<std::string> expectedKinds{"THauptMenu", "TRandMasse"};
    expectedKinds.resize(18, "TFormMatrixMasse");
    EXPECT_EQ(Matches(json, std::regex(R"re("kind": "(\w+)")re")), expectedKinds);

    std::vector<std::string> expectedNumbers;
    for (int n = 1; n <= 18; ++n)
        expectedNumbers.push_back(std::to_string(n));
    EXPECT_EQ(Matches(json, std::regex(R"re("Nummer": (\d+))re")), expectedNumbers);

    std::string text;
    for (const std::string& code : Matches(json, std::regex(R"re("Zeichen": (\d+))re")))
        text.push_back(static_cast<char>(std::stoi(code)));
    EXPECT_EQ(text, "Das ist ein Test");

    // Every letter as constructed: reservoir empty, flow 4, thresholds 300 and 100, no hand-over.
    EXPECT_EQ(Matches(json, std::regex(R"re("Vorrat": 0, "Zellenzahl": \d+, "Rot": \d+, "Gruen": \d+, "Blau": \d+, )re"
                                       R"re("FlussLinks": (4), "FlussRechts": 4, "FlussOben": 4, "FlussUnten": 4, )re"
                                       R"re("Wachsschwelle": 300, "Sterbeschwelle": 100, "Abgabe": 0)re"))
                  .size(),
              16U);
}

TEST_F(RenderToolTest, PictureDumpAndPngShowTheSceneOfThatFrame)
{
    const RunResult result = Run({"--font", DXTEST_FONT_FILE, "--seed", "7", "--frames", "1",
                                  "--dump-state-at", "1", "one", "--png", "one.png"});
    ASSERT_EQ(result.ExitCode, 0) << result.Errors;

    // Border black at the corner, background below the letters (which lie in rows 100..159).
    const std::string pic = Read("one.pic");
    ASSERT_EQ(pic.size(), 614400U);
    EXPECT_EQ(PixelOfPic(pic, 0, 0), 0);
    EXPECT_EQ(PixelOfPic(pic, 639, 479), 0);
    EXPECT_EQ(PixelOfPic(pic, 320, 400), kBackground);

    const std::vector<Rgb> png = DecodePng(Read("one.png"));
    ASSERT_EQ(png.size(), static_cast<std::size_t>(kWidth) * kHeight);
    EXPECT_EQ(png[0], (Rgb{0, 0, 0}));
    // 10714 is red 10, green 14, blue 26 of 31: (c << 3) | (c >> 2) each.
    EXPECT_EQ(png[400 * kWidth + 320], (Rgb{82, 115, 214}));
}

TEST_F(RenderToolTest, TheHudAppearsOnlyWhenAskedForAndNeverInTheDump)
{
    for (const bool hud : {false, true}) {
        std::vector<std::string> arguments{"--font", DXTEST_FONT_FILE, "--seed", "7", "--frames", "2",
                                           "--dump-state-at", "2", "state", "--png", "last.png"};
        if (hud)
            arguments.push_back("--hud");
        const RunResult result = Run(arguments);
        ASSERT_EQ(result.ExitCode, 0) << result.Errors;
        const std::vector<Rgb> png = DecodePng(Read("last.png"));
        ASSERT_EQ(png.size(), static_cast<std::size_t>(kWidth) * kHeight);
        int yellow = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 200; ++x)
                yellow += png[static_cast<std::size_t>(y * kWidth + x)] == Rgb{255, 255, 0};
        EXPECT_EQ(yellow > 50, hud) << yellow;
        // The dumped picture is the scene's, before the HUD: background under the first line.
        EXPECT_EQ(PixelOfPic(Read("state.pic"), 100, 8), kBackground);
    }
}

TEST_F(RenderToolTest, EveryKthPictureIsNumberedInOrder)
{
    const RunResult result = Run({"--font", DXTEST_FONT_FILE, "--seed", "3", "--frames", "4",
                                  "--every", "2", "series", "--png", "last.png"});
    ASSERT_EQ(result.ExitCode, 0) << result.Errors;
    EXPECT_EQ(Listing(work_ / "series"), (std::set<std::string>{"frame-000001.png", "frame-000002.png"}));
    // The second picture of the series is the one after frame 4, the first one an earlier picture.
    EXPECT_EQ(Read("series/frame-000002.png"), Read("last.png"));
    EXPECT_NE(Read("series/frame-000001.png"), Read("last.png"));
}

TEST_F(RenderToolTest, BadCommandLinesEndWithCodeTwoAndWriteNothing)
{
    fs::create_directory(work_ / "adir");
    std::ofstream(work_ / "plain") << "a file";
    const std::set<std::string> before = Listing(work_);

    const std::vector<std::vector<std::string>> cases{
        {"--bogus"},
        {"--frames"},
        {"--frames", "ten"},
        {"--frames", ""},
        {"--frames", "12x"},
        {"--frames", "-1"},
        {"--frames", "4294967296"},
        {"--seed", "99999999999999999999999"},
        {"--every", "0", "series"},
        {"--every", "2"},
        {"--dump-state-at", "7", "late", "--frames", "3"},
        {"--png", "missing/out.png"},
        {"--png", "plain/out.png"},
        {"--png", "adir"},
        {"--every", "1", "plain"},
        {"--every", "1", "missing/deeper"},
        {"--dump-state-at", "1", "missing/state"},
    };
    for (const std::vector<std::string>& bad : cases) {
        // A dump before the first frame would be written at once if the checks came too late.
        std::vector<std::string> arguments{"--font", DXTEST_FONT_FILE, "--frames", "2", "--dump-state-at", "0",
                                           "early"};
        arguments.insert(arguments.end(), bad.begin(), bad.end());
        std::string shown;
        for (const std::string& argument : bad)
            shown += " '" + argument + "'";
        SCOPED_TRACE(shown);

        const RunResult result = Run(arguments);
        EXPECT_EQ(result.ExitCode, 2);
        EXPECT_EQ(std::count(result.Errors.begin(), result.Errors.end(), '\n'), 2) << result.Errors;
        EXPECT_EQ(result.Errors.rfind("dxtest-render: ", 0), 0U) << result.Errors;
        EXPECT_NE(result.Errors.find("\nusage: dxtest-render "), std::string::npos) << result.Errors;
        EXPECT_EQ(Listing(work_), before);
    }
}

TEST_F(RenderToolTest, AMissingOrShortFontEndsWithCodeOneAndWritesNothing)
{
    const std::string font = ReadFile(DXTEST_FONT_FILE);
    ASSERT_GE(font.size(), 921600U);
    const fs::path shortFont = root_ / "short.mtx";
    std::ofstream(shortFont, std::ios::binary) << font.substr(0, 921599);

    struct Case {
        std::vector<std::string> FontArguments;
        std::string Mentioned;
    };
    const std::vector<Case> cases{
        {{}, "font.mtx"}, // the default: font.mtx in the (empty) working directory
        {{"--font", shortFont.string()}, shortFont.string()},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.Mentioned);
        std::vector<std::string> arguments = test.FontArguments;
        for (const char* argument : {"--frames", "1", "--dump-state-at", "0", "early", "--png", "out.png",
                                     "--every", "1", "series"})
            arguments.emplace_back(argument);
        const RunResult result = Run(arguments);
        EXPECT_EQ(result.ExitCode, 1);
        EXPECT_NE(result.Errors.find(test.Mentioned), std::string::npos) << result.Errors;
        EXPECT_TRUE(Listing(work_).empty());
    }
}

} // namespace
