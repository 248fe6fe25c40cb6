// Runs the built dxtest-render as a user would: in an empty working directory, with its own log
// directory, and looks only at its exit code, its messages and the files it leaves.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webp/demux.h>

#include "dxtest/Version.h"
#include "replay/ReplayFile.h"
#include "tests/ReplaySupport.h"
#include "tests/TestSupport.h"
#include "tools/clip/DecodedGif.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr std::uint16_t kBackground = 10714;

struct RunResult {
    int ExitCode;
    std::string Errors; // standard error
    std::string Output; // standard output
};

struct Rgb {
    std::uint8_t Red, Green, Blue;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

std::set<std::string> Listing(const fs::path& directory)
{
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(directory))
        names.insert(entry.path().lexically_relative(directory).string()); // links named, not followed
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

struct Animation {
    std::uint32_t Width = 0, Height = 0, FrameCount = 0, LoopCount = 0;
    std::vector<int> Delays;               // per frame, from the demuxer
    std::vector<std::vector<Rgb>> Frames;  // each as the viewer shows it
};

// Reads an animated WebP as a viewer would: the demuxer for the container, the animation decoder
// for the pictures.
Animation DecodeWebp(const std::string& bytes)
{
    Animation animation;
    const WebPData data{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
    WebPDemuxer* demuxer = WebPDemux(&data);
    if (demuxer == nullptr) {
        ADD_FAILURE() << "not a WebP file (" << bytes.size() << " bytes)";
        return animation;
    }
    animation.Width = WebPDemuxGetI(demuxer, WEBP_FF_CANVAS_WIDTH);
    animation.Height = WebPDemuxGetI(demuxer, WEBP_FF_CANVAS_HEIGHT);
    animation.FrameCount = WebPDemuxGetI(demuxer, WEBP_FF_FRAME_COUNT);
    animation.LoopCount = WebPDemuxGetI(demuxer, WEBP_FF_LOOP_COUNT);
    WebPIterator frame;
    if (WebPDemuxGetFrame(demuxer, 1, &frame) != 0) {
        do
            animation.Delays.push_back(frame.duration);
        while (WebPDemuxNextFrame(&frame) != 0);
        WebPDemuxReleaseIterator(&frame);
    }
    WebPDemuxDelete(demuxer);

    WebPAnimDecoderOptions options;
    WebPAnimDecoderOptionsInit(&options);
    options.color_mode = MODE_RGBA;
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    if (decoder == nullptr) {
        ADD_FAILURE() << "undecodable animation";
        return animation;
    }
    while (WebPAnimDecoderHasMoreFrames(decoder) != 0) {
        std::uint8_t* rgba = nullptr;
        int timestamp = 0;
        if (WebPAnimDecoderGetNext(decoder, &rgba, &timestamp) == 0) {
            ADD_FAILURE() << "undecodable frame " << animation.Frames.size() + 1;
            break;
        }
        std::vector<Rgb>& pixels = animation.Frames.emplace_back();
        for (std::size_t i = 0; i < std::size_t{animation.Width} * animation.Height; ++i)
            pixels.push_back({rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2]});
    }
    WebPAnimDecoderDelete(decoder);
    return animation;
}

// The HUD's first line is yellow text shaded onto black: every inked pixel is a shade of yellow
// (red equal to green, no blue). Counting only pure yellow would count a few dozen pixels whose
// number depends on the timings the line shows; the scene has no such colour there.
int YellowInHudCorner(const std::vector<Rgb>& picture)
{
    int yellow = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 200; ++x) {
            const Rgb& pixel = picture[static_cast<std::size_t>(y * kWidth + x)];
            yellow += pixel.Red == pixel.Green && pixel.Red > 0 && pixel.Blue == 0;
        }
    return yellow;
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

    // Runs the tool (the built one, or a copy placed elsewhere) in the working directory.
    RunResult Run(const std::vector<std::string>& arguments, const fs::path& binary = DXTEST_RENDER_BINARY)
    {
        const fs::path errors = root_ / "stderr.txt";
        const RunResult result = Spawn(arguments, binary, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, -1);
        return {result.ExitCode, ReadWholeFile(errors), result.Output};
    }

    // Runs the built tool with its standard error on a pseudo-terminal, as in a terminal window;
    // Errors is what the terminal received.
    RunResult RunOnTerminal(const std::vector<std::string>& arguments)
    {
        const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (terminal < 0 || ::grantpt(terminal) != 0 || ::unlockpt(terminal) != 0) {
            ADD_FAILURE() << "no pseudo-terminal";
            return {-1, "", ""};
        }
        const std::string side = ::ptsname(terminal);
        RunResult result = Spawn(arguments, DXTEST_RENDER_BINARY, side.c_str(), O_RDWR | O_NOCTTY, terminal);
        ::close(terminal);
        return result;
    }

    std::string Read(const std::string& name) const { return ReadWholeFile(work_ / name); }

    fs::path root_;
    fs::path work_;

private:
    // Standard error goes to errorsPath (opened with errorsFlags); when terminal is a pseudo-
    // terminal's controlling side, what reaches it is read into Errors while the tool runs.
    RunResult Spawn(const std::vector<std::string>& arguments, const fs::path& binary, const char* errorsPath,
                    int errorsFlags, int terminal)
    {
        std::vector<std::string> all{binary.string()};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& argument : all)
            argv.push_back(argument.data());
        argv.push_back(nullptr);

        const fs::path output = root_ / "stdout.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, work_.c_str());
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, errorsPath, errorsFlags, 0644);
        if (terminal >= 0)
            posix_spawn_file_actions_addclose(&actions, terminal);
        pid_t child = 0;
        const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << argv[0];
            return {-1, "", ""};
        }
        std::string shown;
        if (terminal >= 0) {
            // Until the tool's side closes (EIO on Linux), so that a full terminal never stops it.
            char buffer[4096];
            for (ssize_t got; (got = ::read(terminal, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR);)
                if (got > 0)
                    shown.append(buffer, static_cast<std::size_t>(got));
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, shown, ReadWholeFile(output)};
    }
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

TEST_F(RenderToolTest, AnOwnTextIsSpeltLetterByLetterAndItsDumpNamesEveryCharacter)
{
    // "Grüße € ok" as UTF-8; the dump names the Windows-1252 codes.
    const RunResult result = Run({"--font", DXTEST_FONT_FILE, "--seed", "7", "--frames", "0", "--text",
                                  "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC ok", "--dump-state-at", "0", "built"});
    ASSERT_EQ(result.ExitCode, 0) << result.Errors;
    const std::string json = Read("built.json");
    std::vector<std::string> expectedKinds{"THauptMenu", "TRandMasse"};
    expectedKinds.resize(12, "TFormMatrixMasse");
    EXPECT_EQ(Matches(json, std::regex(R"re("kind": "(\w+)")re")), expectedKinds);
    EXPECT_EQ(Matches(json, std::regex(R"re("Zeichen": (\d+))re")),
              (std::vector<std::string>{"71", "114", "252", "223", "101", "32", "128", "32", "111", "107"}));
}

TEST_F(RenderToolTest, TheHelpListsEveryOption)
{
    const RunResult result = Run({"--help"});
    ASSERT_EQ(result.ExitCode, 0) << result.Errors;
    const std::vector<std::string> usage = Matches(result.Output, std::regex(R"re(\[(--[a-z-]+))re"));
    EXPECT_EQ(usage.size(), 18U) << result.Output;
    for (const std::string& option : usage)
        EXPECT_NE(result.Output.find("\n  " + option + " "), std::string::npos) << option;
}

// A loose bound, as the machine is shared: 11 frames at 20 a second cannot take less than the ten
// intervals between them.
TEST_F(RenderToolTest, AFrameRateHoldsTheFramesBack)
{
    const auto start = std::chrono::steady_clock::now();
    const RunResult result = Run({"--font", DXTEST_FONT_FILE, "--seed", "7", "--frames", "11", "--fps", "20"});
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(result.ExitCode, 0) << result.Errors;
    EXPECT_GE(took, std::chrono::milliseconds(490));
    EXPECT_LT(took, std::chrono::seconds(30));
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
        const int yellow = YellowInHudCorner(png);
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

// The README's own example: the series directory named with a trailing slash, not there yet.
TEST_F(RenderToolTest, ASeriesDirectoryWithATrailingSlashIsCreated)
{
    const RunResult result = Run({"--font", DXTEST_FONT_FILE, "--seed", "3", "--frames", "4", "--every", "2",
                                  "frames/"});
    ASSERT_EQ(result.ExitCode, 0) << result.Errors;
    EXPECT_EQ(Listing(work_), (std::set<std::string>{"frames", "frames/frame-000001.png", "frames/frame-000002.png"}));
}

// Frames 1..3 all, or every K-th; each shown for the run's time at 60 frames a second (rounded
// without drift) or for its fixed delay; a chosen frame is exactly the PNG that a run of just that
// many frames leaves.
TEST_F(RenderToolTest, TheAnimationHoldsTheChosenPicturesLosslessly)
{
    struct Case {
        std::vector<std::string> Options;
        std::uint32_t Frames, Every, Pictures;
        std::vector<int> Delays;
    };
    const std::vector<Case> cases{
        {{}, 3, 1, 3, {17, 16, 17}},
        {{"--every", "2", "--delay", "40"}, 6, 2, 3, {40, 40, 40}},
        {{"--delay", "25", "--every", "3"}, 7, 3, 2, {25, 25}},
        {{"--every", "2", "--quality", "100"}, 4, 2, 2, {33, 34}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::to_string(test.Frames) + " frames, every " + std::to_string(test.Every));
        std::vector<std::string> arguments{"--font", DXTEST_FONT_FILE, "--seed", "5", "--frames",
                                           std::to_string(test.Frames), "--webp", "scene.webp"};
        arguments.insert(arguments.end(), test.Options.begin(), test.Options.end());
        const RunResult result = Run(arguments);
        ASSERT_EQ(result.ExitCode, 0) << result.Errors;

        const Animation animation = DecodeWebp(Read("scene.webp"));
        EXPECT_EQ(animation.Width, static_cast<std::uint32_t>(kWidth));
        EXPECT_EQ(animation.Height, static_cast<std::uint32_t>(kHeight));
        EXPECT_EQ(animation.FrameCount, test.Pictures);
        EXPECT_EQ(animation.LoopCount, 0U); // forever
        EXPECT_EQ(animation.Delays, test.Delays);
        ASSERT_EQ(animation.Frames.size(), test.Pictures);

        const RunResult still = Run({"--font", DXTEST_FONT_FILE, "--seed", "5", "--frames",
                                     std::to_string(2 * test.Every), "--png", "second.png"});
        ASSERT_EQ(still.ExitCode, 0) << still.Errors;
        const bool lossy = std::find(test.Options.begin(), test.Options.end(), "--quality") != test.Options.end();
        EXPECT_EQ(animation.Frames[1] == DecodePng(Read("second.png")), !lossy);
        EXPECT_FALSE(animation.Frames[0] == animation.Frames[1]);
    }
}

TEST_F(RenderToolTest, TheAnimationShowsTheHudWhenAskedFor)
{
    const RunResult result = Run({"--font", DXTEST_FONT_FILE, "--seed", "5", "--frames", "2", "--hud",
                                  "--webp", "hud.webp", "--png", "hud.png"});
    ASSERT_EQ(result.ExitCode, 0) << result.Errors;
    const Animation animation = DecodeWebp(Read("hud.webp"));
    ASSERT_EQ(animation.Frames.size(), 2U);
    EXPECT_GT(YellowInHudCorner(animation.Frames[1]), 50);
    EXPECT_TRUE(animation.Frames[1] == DecodePng(Read("hud.png")));
}

// A link given as an output is written through: the file it leads to gets the content (whether it
// exists or not), the link stays.
TEST_F(RenderToolTest, OutputsGivenAsLinksAreWrittenThroughAndStayLinks)
{
    fs::create_directory(work_ / "real");
    std::ofstream(work_ / "real" / "old.png") << "old content";
    fs::create_symlink("real/old.png", work_ / "picture.png");
    fs::create_symlink(work_ / "real" / "new.webp", work_ / "film.webp");
    fs::create_symlink("real/state.json", work_ / "state.json");
    const RunResult result = Run({"--font", DXTEST_FONT_FILE, "--seed", "5", "--frames", "1", "--png",
                                  "picture.png", "--webp", "film.webp", "--dump-state-at", "1", "state"});
    ASSERT_EQ(result.ExitCode, 0) << result.Errors;
    for (const char* link : {"picture.png", "film.webp", "state.json"})
        EXPECT_TRUE(fs::is_symlink(work_ / link)) << link;
    EXPECT_EQ(DecodePng(Read("real/old.png")).size(), static_cast<std::size_t>(kWidth) * kHeight);
    EXPECT_EQ(DecodeWebp(Read("real/new.webp")).FrameCount, 1U);
    EXPECT_EQ(Read("real/state.json").rfind("{\"frame\": 1, \"seed\": 5", 0), 0U);
    EXPECT_EQ(Listing(work_ / "real"), (std::set<std::string>{"old.png", "new.webp", "state.json"}));
}

// Names as long as the file system allows (255 bytes) are written, temporary names and all.
TEST_F(RenderToolTest, TheLongestLegalNamesAreWritten)
{
    const std::string png = std::string(251, 'p') + ".png";
    const std::string webp = std::string(250, 'w') + ".webp";
    const std::string prefix(250, 's'); // .grid and .json make 255
    const RunResult result = Run({"--font", DXTEST_FONT_FILE, "--seed", "5", "--frames", "1", "--png", png,
                                  "--webp", webp, "--dump-state-at", "1", prefix, "--every", "1", "series"});
    ASSERT_EQ(result.ExitCode, 0) << result.Errors;
    EXPECT_EQ(Listing(work_), (std::set<std::string>{png, webp, prefix + ".grid", prefix + ".pic",
                                                     prefix + ".json", "series", "series/frame-000001.png"}));
}

TEST_F(RenderToolTest, BadCommandLinesEndWithCodeTwoAndWriteNothing)
{
    fs::create_directory(work_ / "adir");
    std::ofstream(work_ / "plain") << "a file";
    // Places that are no regular file, directly or through a link; they must not be replaced.
    ASSERT_EQ(::mkfifo((work_ / "pipe").c_str(), 0600), 0);
    fs::create_symlink("pipe", work_ / "to-pipe");
    fs::create_symlink("/dev/null", work_ / "to-device");
    fs::create_symlink("loop", work_ / "loop");
    ASSERT_EQ(::mkfifo((work_ / "state.pic").c_str(), 0600), 0);
    fs::create_directories(work_ / "series" / "frame-000002.png");
    fs::create_symlink("out.png", work_ / "to-out");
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
        {"--every", "1", "missing/deeper/"},
        {"--png", "pipe"},
        {"--png", "to-pipe"},
        {"--png", "to-device"},
        {"--png", "loop"},
        {"--png", std::string(256, 'n')},
        {"--dump-state-at", "1", "state"},
        {"--every", "1", "series"},
        {"--every", "1", "to-pipe"},
        {"--every", "2", "--hud"},
        {"--delay", "20"},
        {"--webp", "adir"},
        {"--webp", "pipe"},
        {"--webp", "missing/a.webp"},
        {"--webp", "a.webp", "--delay", "0"},
        {"--webp", "a.webp", "--delay", "16777216"},
        {"--webp", "a.webp", "--delay", "soon"},
        {"--webp", "a.webp", "--every", "3"},
        {"--quality", "50"},
        {"--gif", "a.gif", "--quality", "50"},
        {"--webp", "a.webp", "--quality", "101"},
        {"--fps-out", "30"},
        {"--gif", "a.gif", "--fps-out", "0"},
        {"--gif", "a.gif", "--fps-out", "30", "--every", "2"},
        {"--gif", "a.gif", "--fps-out", "30", "--delay", "40"},
        {"--gif", "missing/a.gif"},
        {"--gif", "adir"},
        {"--webp"},
        {"--text"},
        {"--text", "\xE4\xB8\xAD"},           // a character outside Windows-1252
        {"--text", "caf\xE9"},                 // Latin-1, not UTF-8
        {"--text", std::string(96, 'x')},       // one letter more than the rows hold
        {"--text", std::string(254, 'x')},      // more than the mass table takes
        {"--fps"},
        {"--fps", "0"},
        {"--fps", "1001"},
        {"--fps", "fast"},
        {"--seed", "-1"},
        {"--frames", "1", "--", "x"},
        {"--", "--hud"},
        // Two outputs of one file, however they are named.
        {"--png", "same.png", "--webp", "same.png"},
        {"--gif", "same.png", "--webp", "same.png"},
        {"--png", "same.png", "--webp", "gone/../same.png"},
        {"--png", "to-out", "--webp", "out.png"},
        {"--dump-state-at", "1", "early"},
        {"--png", "early.json"},
        {"--every", "1", "series2", "--every", "1", "series2/"},
        {"--every", "1", "series2", "--png", "series2/frame-000002.png"},
        {"--every", "1", "adir", "--webp", "adir/./frame-000001.png"},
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

// The message names the program, the option and the range it truly takes.
TEST_F(RenderToolTest, RefusalsSayWhatIsWrongWithTheTrueRange)
{
    const struct {
        std::vector<std::string> Arguments;
        std::string Message;
    } cases[] = {
        {{"--seed", "-1"}, "dxtest-render: --seed: '-1' is out of range (0 to 4294967295)\n"},
        {{"--webp", "a.webp", "--delay", "99999999999999999999"},
         "dxtest-render: --delay: '99999999999999999999' is out of range (1 to 16777215)\n"},
        {{"--frames", "ten"}, "dxtest-render: --frames: 'ten' is not a number (0 to 4294967295)\n"},
        {{"--png", "F", "--webp", "F"}, "dxtest-render: --png and --webp both write F\n"},
        {{"--every", "1", "d", "--every", "2", "d/"}, "dxtest-render: --every: the directory d/ is given twice\n"},
        {{"--bogus"}, "dxtest-render: unknown option '--bogus'\n"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Message);
        const RunResult result = Run(test.Arguments);
        EXPECT_EQ(result.ExitCode, 2);
        EXPECT_EQ(result.Errors.substr(0, result.Errors.find('\n') + 1), test.Message);
    }
}

TEST_F(RenderToolTest, JoinedValuesAndTheEndOfTheOptionsAreTheSpacedForms)
{
    const RunResult joined = Run({"--font=" DXTEST_FONT_FILE, "--seed=7", "--frames=2", "--every=1", "joined",
                                  "--png=joined.png", "--"});
    ASSERT_EQ(joined.ExitCode, 0) << joined.Errors;
    const RunResult spaced = Run({"--font", DXTEST_FONT_FILE, "--seed", "7", "--frames", "2", "--png", "spaced.png"});
    ASSERT_EQ(spaced.ExitCode, 0) << spaced.Errors;
    EXPECT_EQ(Read("joined.png"), Read("spaced.png"));
    EXPECT_EQ(Read("joined/frame-000002.png"), Read("spaced.png"));

    const RunResult version = Run({"--version"});
    EXPECT_EQ(version.ExitCode, 0);
    EXPECT_TRUE(std::regex_match(version.Output, std::regex(R"(dxtest-render \d+\.\d+\.\d+\n)"))) << version.Output;
}

// On a terminal one line is redrawn in place (carriage returns, no new line until the end); a
// redirected standard error and --quiet get nothing.
TEST_F(RenderToolTest, TheProgressLineShowsOnlyOnATerminal)
{
    const std::vector<std::string> arguments{"--font", DXTEST_FONT_FILE, "--seed", "3", "--frames", "12",
                                             "--webp", "a.webp"};
    const RunResult shown = RunOnTerminal(arguments);
    ASSERT_EQ(shown.ExitCode, 0) << shown.Errors;
    EXPECT_EQ(shown.Errors.rfind("\rdxtest-render: frame ", 0), 0U) << shown.Errors;
    EXPECT_NE(shown.Errors.find("\rdxtest-render: frame 12 of 12, "), std::string::npos) << shown.Errors;
    EXPECT_NE(shown.Errors.find("left"), std::string::npos) << shown.Errors;
    EXPECT_NE(shown.Errors.find("\rdxtest-render: writing the animation"), std::string::npos) << shown.Errors;
    EXPECT_EQ(std::count(shown.Errors.begin(), shown.Errors.end(), '\n'), 1) << shown.Errors;
    EXPECT_TRUE(shown.Errors.ends_with("\n")) << shown.Errors;

    std::vector<std::string> quiet = arguments;
    quiet.emplace_back("--quiet");
    const RunResult silent = RunOnTerminal(quiet);
    EXPECT_EQ(silent.ExitCode, 0);
    EXPECT_EQ(silent.Errors, "");

    const RunResult redirected = Run(arguments);
    EXPECT_EQ(redirected.ExitCode, 0);
    EXPECT_EQ(redirected.Errors, "");
}

TEST_F(RenderToolTest, AMissingOrShortFontEndsWithCodeOneAndWritesNothing)
{
    const std::string font = ReadWholeFile(DXTEST_FONT_FILE);
    ASSERT_GE(font.size(), 921600U);
    const fs::path shortFont = root_ / "short.mtx";
    std::ofstream(shortFont, std::ios::binary) << font.substr(0, 921599);

    struct Case {
        std::vector<std::string> FontArguments;
        std::string Mentioned;
    };
    const std::vector<Case> cases{
        // the default, from a copy of the tool with no glyph file anywhere it looks
        {{}, "font.mtx"},
        {{"--font", shortFont.string()}, shortFont.string()},
    };
    const fs::path alone = root_ / "alone" / "dxtest-render";
    fs::create_directories(alone.parent_path());
    fs::copy_file(DXTEST_RENDER_BINARY, alone);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.Mentioned);
        std::vector<std::string> arguments = test.FontArguments;
        for (const char* argument : {"--frames", "1", "--dump-state-at", "0", "early", "--png", "out.png",
                                     "--every", "1", "series", "--webp", "out.webp"})
            arguments.emplace_back(argument);
        const RunResult result = Run(arguments, alone);
        EXPECT_EQ(result.ExitCode, 1);
        EXPECT_NE(result.Errors.find(test.Mentioned), std::string::npos) << result.Errors;
        EXPECT_TRUE(Listing(work_).empty());
    }
}

// Without --font the tool reads font.mtx from the working directory, else the one beside it (the
// build folder, an unpacked Windows folder), else the one an install put in ../share/dxtest. A
// glyph file that is not the shipped one shows in the picture, so each case proves which was read.
TEST_F(RenderToolTest, TheDefaultGlyphFileIsFoundHereBesideTheToolOrWhereAnInstallPutIt)
{
    const std::string shipped = ReadWholeFile(DXTEST_FONT_FILE);
    const std::string blank(shipped.size(), '\0'); // no letter has a cell: the picture differs
    struct Layout {
        const char* Name;
        fs::path Binary; // this and the glyph files relative to the case's folder
        std::vector<std::pair<fs::path, std::string>> GlyphFiles;
        bool ShippedGlyphsRead;
    };
    const std::vector<Layout> layouts{
        {"beside", "bin/dxtest-render", {{"bin/font.mtx", shipped}}, true},
        {"installed", "bin/dxtest-render", {{"share/dxtest/font.mtx", shipped}}, true},
        {"here first", "bin/dxtest-render", {{"bin/font.mtx", shipped}, {"work/font.mtx", blank}}, false},
        {"beside before installed", "bin/dxtest-render",
         {{"bin/font.mtx", blank}, {"share/dxtest/font.mtx", shipped}}, false},
    };
    std::string shippedPicture;
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.Name);
        const fs::path folder = root_ / "layout";
        fs::remove_all(folder);
        fs::create_directories(folder / "bin");
        fs::copy_file(DXTEST_RENDER_BINARY, folder / layout.Binary);
        for (const auto& [file, bytes] : layout.GlyphFiles) {
            fs::create_directories((folder / file).parent_path());
            std::ofstream(folder / file, std::ios::binary) << bytes;
        }
        fs::create_directories(work_ = folder / "work");

        const RunResult result = Run({"--seed", "7", "--frames", "1", "--png", "out.png"}, folder / layout.Binary);
        ASSERT_EQ(result.ExitCode, 0) << result.Errors;
        const std::string picture = Read("out.png");
        if (shippedPicture.empty() && layout.ShippedGlyphsRead)
            shippedPicture = picture;
        EXPECT_EQ(picture == shippedPicture, layout.ShippedGlyphsRead);
    }
}

// Replays: the committed sandbox session plays as fast as it runs, its own frames unless told
// otherwise; one out of step ends with code 3 and says where; one that cannot be played, or an
// output over it, is refused before any frame.
class RenderReplayTest : public RenderToolTest {
protected:
    RenderReplayTest() { fs::copy_file(DXTEST_SESSION_FILE, work_ / "session.dxreplay"); }

    // A committed session (the scripted one unless told) with the grid hash stored for frame spoilt
    // and its recording version set, written as a replay file.
    void WriteSpoiltSession(const char* name, const std::string& recordedBy, const fs::path& from = DXTEST_SESSION_FILE,
                            std::uint32_t frame = 60)
    {
        const replay::File session = replay::File::Read(from);
        std::vector<std::uint8_t> bytes;
        const std::unique_ptr<replay::ByteSource> frames = session.Frames();
        for (std::uint8_t byte = 0; frames->Read({&byte, 1});)
            bytes.push_back(byte);
        SpoilStoredHash(bytes, frame);
        // The version's text follows the magic, the format version and its length byte.
        ASSERT_EQ(recordedBy.size(), bytes[10]);
        std::copy(recordedBy.begin(), recordedBy.end(), bytes.begin() + 11);
        replay::WriteFile(work_ / name, bytes);
    }
};

TEST_F(RenderReplayTest, TheSessionPlaysItsOwnFramesWithItsStoredHashesAgreeing)
{
    const RunResult played = Run({"--font", DXTEST_FONT_FILE, "--replay", "session.dxreplay", "--png", "end.png",
                                  "--dump-state-at", "200", "end"});
    ASSERT_EQ(played.ExitCode, 0) << played.Errors;
    EXPECT_NE(Read("end.json").find("\"frame\": 200"), std::string::npos) << Read("end.json");
    EXPECT_NE(Read("end.json").find("\"seed\": 20261217"), std::string::npos) << Read("end.json");

    // Its frames are the default: a dump after them is refused, and --frames runs on live (idle).
    const RunResult beyond = Run({"--font", DXTEST_FONT_FILE, "--replay", "session.dxreplay", "--dump-state-at",
                                  "201", "late"});
    EXPECT_EQ(beyond.ExitCode, 2);
    EXPECT_NE(beyond.Errors.find("--dump-state-at 201 lies beyond the last frame (200)"), std::string::npos)
        << beyond.Errors;
    const RunResult longer = Run({"--font", DXTEST_FONT_FILE, "--replay", "session.dxreplay", "--frames", "230",
                                  "--png", "later.png"});
    ASSERT_EQ(longer.ExitCode, 0) << longer.Errors;
    EXPECT_NE(Read("later.png"), Read("end.png")) << "the masses flowed on after the replay's end";
}

// The short sessions of tests/data/sessions/ (five the replay fuzzer generated, and the sandbox
// tools' script): each plays its frames with
// every stored hash agreeing, and with its first stored hash spoilt it ends out of step there, so
// its hashes are compared at all.
TEST_F(RenderReplayTest, TheFuzzersSessionsPlayWithTheirStoredHashesAgreeing)
{
    std::set<fs::path> sessions;
    for (const fs::directory_entry& entry : fs::directory_iterator(DXTEST_SESSIONS_FOLDER))
        if (entry.path().extension() == ".dxreplay")
            sessions.insert(entry.path());
    ASSERT_EQ(sessions.size(), 6U) << DXTEST_SESSIONS_FOLDER;
    for (const fs::path& session : sessions) {
        SCOPED_TRACE(session.filename().string());
        const std::uint32_t frames = replay::File::Read(session).GetHeader().FrameCount;
        const std::string name = session.stem().string();
        const RunResult played = Run({"--font", DXTEST_FONT_FILE, "--replay", session.string(), "--dump-state-at",
                                      std::to_string(frames), name});
        EXPECT_EQ(played.ExitCode, 0) << played.Errors;
        EXPECT_NE(Read(name + ".json").find("\"frame\": " + std::to_string(frames)), std::string::npos);

        const std::uint32_t firstStored = std::min<std::uint32_t>(frames, replay::kCheckpointInterval);
        WriteSpoiltSession("spoilt.dxreplay", kDxtestVersion, session, firstStored);
        const RunResult spoilt = Run({"--font", DXTEST_FONT_FILE, "--replay", "spoilt.dxreplay"});
        EXPECT_EQ(spoilt.ExitCode, 3);
        EXPECT_EQ(spoilt.Errors, "dxtest-render: replay out of step at frame " + std::to_string(firstStored) + "\n");
    }
}

TEST_F(RenderReplayTest, AReplayOutOfStepEndsWithCodeThreeNamingTheFrameAndBothVersions)
{
    WriteSpoiltSession("same.dxreplay", kDxtestVersion);
    const RunResult same = Run({"--font", DXTEST_FONT_FILE, "--replay", "same.dxreplay"});
    EXPECT_EQ(same.ExitCode, 3);
    EXPECT_EQ(same.Errors, "dxtest-render: replay out of step at frame 60\n");

    std::string older(std::string(kDxtestVersion).size(), '0');
    older[1] = '.';
    WriteSpoiltSession("older.dxreplay", older);
    const RunResult other = Run({"--font", DXTEST_FONT_FILE, "--replay", "older.dxreplay", "--png", "out.png"});
    EXPECT_EQ(other.ExitCode, 3);
    EXPECT_EQ(other.Errors, "dxtest-render: replay out of step at frame 60 (recorded by version " + older +
                                ", played by version " + kDxtestVersion + ")\n");
    EXPECT_FALSE(fs::exists(work_ / "out.png")) << "a run out of step writes no end picture";
}

TEST_F(RenderReplayTest, WhatCannotBePlayedIsRefusedBeforeAnyFrameAndWritesNothing)
{
    const std::string session = Read("session.dxreplay");
    std::ofstream(work_ / "cut.dxreplay", std::ios::binary) << session.substr(0, session.size() / 2);
    std::ofstream(work_ / "text.dxreplay") << "not a replay";
    const std::set<std::string> before = Listing(work_);
    struct Case {
        std::vector<std::string> Arguments;
        std::string Message;
    };
    const Case cases[] = {
        {{"--replay", "cut.dxreplay", "--png", "a.png"}, "dxtest-render: cut.dxreplay: the replay is truncated"},
        {{"--replay", "text.dxreplay", "--png", "a.png"}, "dxtest-render: text.dxreplay: the replay is damaged"},
        {{"--replay", "missing.dxreplay"}, "missing.dxreplay"},
        {{"--replay", "session.dxreplay", "--seed", "4"}, "--seed and --text cannot go with it"},
        {{"--replay", "session.dxreplay", "--text", "Hi"}, "--seed and --text cannot go with it"},
        {{"--replay", "session.dxreplay", "--png", "./session.dxreplay"},
         "--png would write over the replay ./session.dxreplay"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments{"--font", DXTEST_FONT_FILE};
        arguments.insert(arguments.end(), c.Arguments.begin(), c.Arguments.end());
        const RunResult refused = Run(arguments);
        EXPECT_EQ(refused.ExitCode, 2) << c.Message;
        EXPECT_NE(refused.Errors.find(c.Message), std::string::npos) << refused.Errors;
    }
    EXPECT_EQ(Listing(work_), before);
    EXPECT_EQ(Read("session.dxreplay"), session);
}


std::vector<Rgb> RgbOf(const std::vector<std::uint32_t>& pixels)
{
    std::vector<Rgb> rgb;
    rgb.reserve(pixels.size());
    for (const std::uint32_t pixel : pixels)
        rgb.push_back({static_cast<std::uint8_t>(pixel >> 16U), static_cast<std::uint8_t>(pixel >> 8U),
                       static_cast<std::uint8_t>(pixel)});
    return rgb;
}

std::size_t ColourCount(const std::vector<Rgb>& pixels)
{
    std::set<std::uint32_t> colours;
    for (const Rgb& pixel : pixels)
        colours.insert((std::uint32_t{pixel.Red} << 16U) | (std::uint32_t{pixel.Green} << 8U) | pixel.Blue);
    return colours.size();
}

// The session with another recorded frame rate in its header (which is no part of its hashes).
void WriteSessionAt(const fs::path& file, std::uint32_t milliFramesPerSecond)
{
    const replay::File session = replay::File::Read(DXTEST_SESSION_FILE);
    std::vector<std::uint8_t> bytes;
    const std::unique_ptr<replay::ByteSource> frames = session.Frames();
    for (std::uint8_t byte = 0; frames->Read({&byte, 1});)
        bytes.push_back(byte);
    // Magic, format version, the version's length and text, seed, scene, the text's length and
    // text, then the rate.
    const std::size_t text = 11U + bytes[10] + 4U + 1U;
    const std::size_t rate = text + 1U + bytes[text];
    for (std::size_t byte = 0; byte < 4; ++byte)
        bytes[rate + byte] = static_cast<std::uint8_t>(milliFramesPerSecond >> (8U * byte));
    replay::WriteFile(file, bytes);
}

// A GIF of a replay plays at the pace it was recorded at: every frame (or every K-th) while a frame
// lasts 20 ms or more, the delays adding up to the replay's time within a frame, and each frame
// equal to the PNG of the same frame wherever that has no more than 256 colours.
TEST_F(RenderReplayTest, AGifOfAReplayKeepsItsFramesAndItsPace)
{
    struct Case {
        std::uint32_t MilliFramesPerSecond;
        std::vector<std::string> Options;
        std::uint32_t Every;
    };
    const std::vector<Case> cases{{27312, {}, 1}, {27312, {"--every", "3"}, 3}, {60000, {"--every", "2"}, 2}};
    const std::uint32_t frames = replay::File::Read(DXTEST_SESSION_FILE).GetHeader().FrameCount;
    std::size_t exactFramesCompared = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(std::to_string(test.MilliFramesPerSecond) + " mfps, every " + std::to_string(test.Every));
        WriteSessionAt(work_ / "paced.dxreplay", test.MilliFramesPerSecond);
        std::vector<std::string> arguments{"--font", DXTEST_FONT_FILE, "--replay", "paced.dxreplay", "--gif", "clip.gif"};
        arguments.insert(arguments.end(), test.Options.begin(), test.Options.end());
        const RunResult result = Run(arguments);
        ASSERT_EQ(result.ExitCode, 0) << result.Errors;
        const std::string bytes = Read("clip.gif");
        const clip::DecodedGif gif = clip::DecodeGif({bytes.begin(), bytes.end()});
        ASSERT_TRUE(gif.Readable);
        ASSERT_EQ(gif.Frames.size(), frames / test.Every);
        const double realMs = frames * 1e6 / test.MilliFramesPerSecond;
        int totalCs = 0;
        for (const int delay : gif.DelaysCs) {
            EXPECT_GE(delay, 2);
            totalCs += delay;
        }
        EXPECT_LE(std::abs(totalCs * 10.0 - realMs), 1e6 / test.MilliFramesPerSecond);
        if (test.Every != 1)
            continue;
        for (const std::uint32_t frame : {1U, 40U, 100U, 150U, frames}) {
            const RunResult still = Run({"--font", DXTEST_FONT_FILE, "--replay", "session.dxreplay", "--frames",
                                         std::to_string(frame), "--png", "still.png"});
            ASSERT_EQ(still.ExitCode, 0) << still.Errors;
            const std::vector<Rgb> png = DecodePng(Read("still.png"));
            if (ColourCount(png) > 256)
                continue;
            EXPECT_TRUE(RgbOf(gif.Frames[frame - 1]) == png) << "frame " << frame;
            ++exactFramesCompared;
        }
    }
    EXPECT_GE(exactFramesCompared, 3U);
}

} // namespace
