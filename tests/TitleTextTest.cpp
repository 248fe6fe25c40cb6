// The title spelling a text of the user's: one letter mass per character, laid out 19 a row from
// column 50, rows 70 apart from row 100, and the limits of the rows and of the mass table.

#include <string>
#include <utility>
#include <vector>

#include "ShellFixture.h"
#include "runtime/Errors.h"
#include "shell/ProgramOptions.h"

namespace {

// Spells texts in the title scene and checks the result cell by cell. A UTF-8 text goes through
// TitleTextOption, which yields one byte per character, then as an option into Built, whose
// headless shell makes the scene; the tests compare its masses and the owners in the grid with the
// glyphs in Schrift. GlyphCells and CellsOf both give ascending grid indices, so their results
// compare directly. The ProgramOptionsTest cases need no fixture and check how a command line
// becomes options.
class TitleTextTest : public GlyphsLoadedTest {};

// The members are built in the order declared, and the adapter needs the backend as the shell
// needs the adapter, so they must keep this order. InitAll runs in the constructor, so Scene() can
// be read as soon as a Built exists.
struct Built {
    platform::HeadlessBackend backend;
    platform::DxAdapter platform{backend};
    TShell shell;
    explicit Built(TShellOptions options) : shell(platform, std::move(options)) { shell.InitAll(); }
};

// The cells a glyph marks with its top-left at (left, top), as grid indices.
std::vector<int> GlyphCells(unsigned char code, int left, int top)
{
    std::vector<int> cells;
    const TForm& form = *Schrift[code];
    // i counts columns and j rows, so the matrix is stored column by column: entry i * kFormSize +
    // j lands at x = left + i, y = top + j.
    for (int i = 0; i < kFormSize; ++i)
        for (int j = 0; j < kFormSize; ++j)
            if (form[static_cast<std::size_t>(i * kFormSize + j)] != 0)
                cells.push_back(TMasseEngine::Index(left + i, top + j));
    // The loops above go down the columns while grid indices run along the rows, so without
    // sorting the list could not equal the ascending one from CellsOf.
    std::sort(cells.begin(), cells.end());
    return cells;
}

std::vector<int> CellsOf(const TMasseEngine& scene, int nummer)
{
    std::vector<int> cells;
    for (int index = 0; index < kGridCells; ++index)
        if (scene.Zellen[static_cast<std::size_t>(index)].Besitzer == nummer)
            cells.push_back(index);
    return cells;
}

std::string Repeated(const std::string& piece, int times)
{
    std::string text;
    for (int k = 0; k < times; ++k)
        text += piece;
    return text;
}

TEST_F(TitleTextTest, EveryCharacterBecomesALetterMassInRowsOfNineteen)
{
    struct Case {
        std::string Text;
        int Rows;
    };
    const Case cases[] = {
        {"", 0},
        {"W", 1},
        {"Grüße €", 1},
        {Repeated("ABCDEFGHIJKLMNOPQRS", 1), 1},
        {Repeated("ABCDEFGHIJKLMNOPQRS", 1) + "T", 2},
        {Repeated("MW@#%&0OQ8BDHNUVXYZ", 5), 5}, // 95 letters, the most that fit
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.Text);
        // letters.size() is the number of masses to expect: "Grüße €" is 11 bytes of UTF-8 but 7
        // letters, the space among them.
        const std::string letters = TitleTextOption(test.Text);
        Built built(TShellOptions{.Seed = 4, .TitleText = letters});
        const TMasseEngine& scene = built.shell.Scene();

        ASSERT_NE(dynamic_cast<THauptMenu*>(scene.Massen[1]), nullptr);
        ASSERT_NE(dynamic_cast<TRandMasse*>(scene.Massen[2]), nullptr);
        // Slots 1 and 2 hold the menu and the border, letters start at slot 3, and what follows
        // must be empty: with 95 letters, slots 98 to 255.
        for (std::size_t n = 3 + letters.size(); n < 256; ++n)
            ASSERT_EQ(scene.Massen[n], nullptr) << n;
        int lowestTop = -1;
        for (std::size_t k = 0; k < letters.size(); ++k) {
            const int number = static_cast<int>(k) + 1;
            const auto* letter = dynamic_cast<const TFormMatrixMasse*>(scene.Massen[k + 3]);
            ASSERT_NE(letter, nullptr) << number;
            const auto code = static_cast<unsigned char>(letters[k]);
            // The addresses are compared: a letter refers to the loaded glyph itself, not to a
            // copy.
            EXPECT_EQ(&letter->Form, Schrift[code].get()) << number;
            // Letters stand 30 apart but their matrices are 60 wide, so neighbours overlap. Letter
            // k = 18 starts at 50 + 30 * 18 = 590; k = 19 is back at 50 with top 170.
            const int left = 50 + 30 * (static_cast<int>(k) % 19);
            const int top = 100 + 70 * (static_cast<int>(k) / 19);
            lowestTop = std::max(lowestTop, top);
            // Every cell a letter holds lies in its matrix, and inside the border.
            for (const int cell : CellsOf(scene, letter->Nummer)) {
                const int x = cell % kGridWidth;
                const int y = cell / kGridWidth;
                ASSERT_TRUE(x >= left && x < left + 60 && y >= top && y < top + 60) << number << ": " << x << "," << y;
                // The check on the matrix does not cover this: the last one in a row starts at 590
                // and reaches x = 649, beyond the grid's last column 639.
                ASSERT_TRUE(x > 0 && x < 639 && y > 0 && y < 479) << number;
            }
            // The first letter of a row has no neighbour before it: it holds its whole glyph.
            if (k % 19 == 0) {
                EXPECT_EQ(CellsOf(scene, letter->Nummer), GlyphCells(code, left, top)) << number;
            }
        }
        EXPECT_EQ(letters.empty() ? 0 : (lowestTop - 100) / 70 + 1, test.Rows);
    }
}

// A newline starts the next row and is no letter; right after a full row it starts no empty one.
TEST_F(TitleTextTest, ANewlineStartsTheNextRow)
{
    struct Case {
        std::string Utf8;
        std::vector<std::pair<int, int>> Places; // left, top of each letter
    };
    // In "A\n\nB" the second newline leaves row 2 empty, so B lands at 100 + 2 * 70 = 240; the
    // newline at the end of "\nA\n" adds no place.
    const Case cases[] = {
        {"AB\nC", {{50, 100}, {80, 100}, {50, 170}}},
        {"A\n\nB", {{50, 100}, {50, 240}}},
        {"\nA\n", {{50, 170}}},
        {"\n\n\n\nA", {{50, 380}}},
        {Repeated("M", 19) + "\nA", {}}, // checked below: A opens row 2
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.Utf8);
        const std::string text = TitleTextOption(test.Utf8);
        Built built(TShellOptions{.Seed = 4, .TitleText = text});
        const TMasseEngine& scene = built.shell.Scene();
        const std::vector<TTitelPlatz> places = TitleLetterPlaces(text);
        if (!test.Places.empty()) {
            ASSERT_EQ(places.size(), test.Places.size());
            for (std::size_t k = 0; k < places.size(); ++k)
                EXPECT_EQ(std::make_pair(places[k].Left, places[k].Top), test.Places[k]) << k;
        } else {
            // The 19 letters fill row 1 and the newline after them is absorbed, so A (index 19)
            // opens row 2 at top 170, not row 3 at 240.
            ASSERT_EQ(places.size(), 20U);
            EXPECT_EQ(std::make_pair(places[19].Left, places[19].Top), std::make_pair(50, 170));
        }
        // One letter mass per letter, each holding its whole glyph at its place (the first of a row
        // has no neighbour before it; these rows hold one letter or the glyphs do not touch).
        ASSERT_EQ(scene.Massen[3 + places.size()], nullptr);
        // TitleLetterPlaces gives newlines no place, so they are taken out here too; otherwise
        // letters[last] and places[last] would belong to different characters.
        const std::string letters = [&] {
            std::string without;
            for (const char c : text)
                if (c != '\n')
                    without += c;
            return without;
        }();
        const std::size_t last = places.size() - 1;
        const auto* letter = dynamic_cast<const TFormMatrixMasse*>(scene.Massen[3 + last]);
        ASSERT_NE(letter, nullptr);
        // The last letter stands alone in its row in each of these cases, so no neighbour can take
        // cells from it.
        EXPECT_EQ(CellsOf(scene, letter->Nummer),
                  GlyphCells(static_cast<unsigned char>(letters[last]), places[last].Left, places[last].Top));
    }
}

TEST_F(TitleTextTest, TheTitleTextGivenAsAnOptionBuildsTheDefaultSceneExactly)
{
    Built fromOption(TShellOptions{.Seed = 31, .TitleText = TitleTextOption("Das ist ein Test")});
    Built byDefault(TShellOptions{.Seed = 31});
    EXPECT_TRUE(fromOption.shell.Scene().Zellen == byDefault.shell.Scene().Zellen);
}

TEST_F(TitleTextTest, TextsTheTitleCannotSpellAreRefusedWithAClearMessage)
{
    struct Case {
        std::string Utf8;
        std::string Mentioned;
    };
    // Positions in the messages count characters from 1, not bytes. 253 is the table's 256 slots
    // less the first three; 254 letters break both limits, and the table's is the one reported.
    // Newlines use up rows: five of them put a single x in row 6, whose top of 450 plus 60 would
    // pass the grid's bottom.
    const Case cases[] = {
        {Repeated("x", 96), "96 letters do not fit inside the border (5 rows of 19, 95 letters)"},
        {Repeated("x", 253), "253 letters do not fit inside the border"},
        {Repeated("x", 254), "254 letters are more than the mass table takes (253)"},
        {"Hallo 世界", "character 7 (U+4E16"},
        {"ok\xFE", "character 3 is not valid UTF-8 (byte 0xFE)"},
        {"a\tb", "character 2 (U+0009) is a control character; a newline is the only one the title takes"},
        {"ab\r\n", "character 3 (U+000D) is a control character"},
        {std::string("x\0", 2), "character 2 (U+0000) is a control character"},
        {"\x01", "character 1 (U+0001) is a control character"},
        {"\x1F", "character 1 (U+001F) is a control character"},
        {"Ende\x7F", "character 5 (U+007F) is a control character"},
        {"\n\n\n\n\nx", "1 letters do not fit inside the border (5 rows of 19, 95 letters): they take 6 rows"},
        {Repeated("x\n", 6), "6 letters do not fit inside the border (5 rows of 19, 95 letters): they take 6 rows"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.Mentioned);
        try {
            TitleTextOption(test.Utf8);
            ADD_FAILURE() << "accepted";
        } catch (const EUsage& error) {
            EXPECT_NE(std::string(error.what()).find("--text: " + test.Mentioned), std::string::npos) << error.what();
        }
    }
    // The largest texts still accepted. Sizes include newlines: 5 letters and 5 newlines are 10,
    // the last newline opening no sixth row, and 19 + 1 + 76 = 96 holds 95 letters.
    EXPECT_EQ(TitleTextOption(Repeated("x", 95)).size(), 95U);
    EXPECT_EQ(TitleTextOption(Repeated("x\n", 5)).size(), 10U);
    EXPECT_EQ(TitleTextOption(Repeated("x", 19) + "\n" + Repeated("x", 76)).size(), 96U); // 5 full rows
}

TEST_F(TitleTextTest, TheSceneItselfRefusesATextThatDoesNotFitBeforeMakingAnyMass)
{
    TCommunication communication(nullptr);
    TRandom zufall(1);
    // Keeps the generator's state from before the attempt. The constructor is called without
    // TitleTextOption, so its own check has to refuse the 96 letters.
    const TRandom before = zufall;
    EXPECT_THROW(std::make_unique<TMenu1>(communication, zufall, std::string(96, 'x')), Exception);
    // Had the constructor drawn a number before it threw, the two copies would stand at different
    // points of the sequence.
    TRandom after = zufall;
    TRandom untouched = before;
    EXPECT_EQ(after.Random(1000000), untouched.Random(1000000)); // no height or colour was drawn
}

TEST(ProgramOptionsTest, TheCommandLineSetsTextSandboxAndRate)
{
    const std::vector<std::string> arguments{"--text", "Grüße", "--sandbox", "--fps", "60"};
    const TProgramOptions options = ParseProgramOptions(arguments);
    // The literal is split because a hex escape takes in the hex digits that follow, so the e
    // would become part of \xDF.
    EXPECT_EQ(options.Shell.TitleText, "Gr\xFC\xDF" "e");
    EXPECT_TRUE(options.Shell.Sandbox);
    EXPECT_EQ(options.Shell.FramesPerSecond, 60U);
    EXPECT_FALSE(options.Help);

    const TProgramOptions none = ParseProgramOptions({});
    EXPECT_EQ(none.Shell.TitleText, "Das ist ein Test");
    EXPECT_FALSE(none.Shell.Sandbox);
    EXPECT_EQ(none.Shell.FramesPerSecond, 0U); // back to back
}

TEST(ProgramOptionsTest, BadCommandLinesAreUsageErrors)
{
    // The rates cover both ends (0 and 1001), a letter O in place of a zero, an empty value and
    // one too large for 32 bits. A bare file name counts as the replay, so a second name or
    // --sandbox beside it is refused too.
    const std::vector<std::vector<std::string>> cases{
        {"--bogus"}, {"--text"}, {"--fps"}, {"--fps", "0"}, {"--fps", "1001"}, {"--fps", "-5"},
        {"--fps", "6O"}, {"--fps", ""}, {"--fps", "99999999999"}, {"--text", "\xE2\x98\x83"}, {"a.dxreplay", "b.dxreplay"},
        {"--replay", "a.dxreplay", "b.dxreplay"}, {"a.dxreplay", "--sandbox"},
    };
    for (const std::vector<std::string>& bad : cases) {
        SCOPED_TRACE(bad.front() + (bad.size() > 1 ? " " + bad[1] : ""));
        EXPECT_THROW(ParseProgramOptions(bad), EUsage);
    }
    EXPECT_EQ(ParseProgramOptions(std::vector<std::string>{"--fps", "1000"}).Shell.FramesPerSecond, 1000U);
}

TEST(ProgramOptionsTest, ValuesMayBeJoinedAndDoubleDashEndsTheOptions)
{
    const TProgramOptions options =
        ParseProgramOptions(std::vector<std::string>{"--text=Hallo", "--fps=30", "--sandbox", "--"});
    EXPECT_EQ(options.Shell.TitleText, "Hallo");
    EXPECT_EQ(options.Shell.FramesPerSecond, 30U);
    EXPECT_TRUE(options.Shell.Sandbox);
    EXPECT_TRUE(ParseProgramOptions(std::vector<std::string>{"--version"}).Version);
    // After "--" a name that looks like an option is the replay file's.
    EXPECT_EQ(ParseProgramOptions(std::vector<std::string>{"--", "--sandbox"}).ReplayFile, "--sandbox");
    EXPECT_EQ(ParseProgramOptions(std::vector<std::string>{"--fps", "5", "mine.dxreplay"}).ReplayFile, "mine.dxreplay");
    EXPECT_THROW(ParseProgramOptions(std::vector<std::string>{"--", "a", "b"}), EUsage);
    try {
        ParseProgramOptions(std::vector<std::string>{"--fps", "1001"});
        ADD_FAILURE() << "accepted";
    } catch (const EUsage& error) {
        EXPECT_STREQ(error.what(), "--fps: '1001' is out of range (1 to 1000)");
    }
}

TEST(ProgramOptionsTest, TheHelpListsEveryOptionOfTheUsageLine)
{
    EXPECT_TRUE(ParseProgramOptions(std::vector<std::string>{"--help"}).Help);
    const std::string usage = kProgramUsage;
    int options = 0;
    for (std::size_t at = usage.find("--"); at != std::string::npos; at = usage.find("--", at + 2)) {
        // The name ends at a space or a closing bracket. If neither follows, the length comes out
        // larger than the rest and substr stops at the end of the text.
        const std::string option = usage.substr(at, usage.find_first_of(" ]", at) - at);
        // The spaces around the name keep a longer option that begins the same from counting as
        // its entry.
        EXPECT_NE(std::string(kProgramHelp).find("  " + option + " "), std::string::npos) << option;
        ++options;
    }
    // Occurrences are counted, so the nine stand for seven different options; the fixed number
    // also fails the test if the loop finds none.
    EXPECT_EQ(options, 9); // the second form names --fps and --record again
}

TEST(ProgramOptionsTest, AReplayBringsItsOwnTextAndSceneButTheFrameRateMayBeChosen)
{
    const TProgramOptions both = ParseProgramOptions(
        std::vector<std::string>{"--replay", "alt.dxreplay", "--record=neu.dxreplay", "--fps", "30"});
    EXPECT_EQ(both.ReplayFile, std::filesystem::path("alt.dxreplay"));
    EXPECT_EQ(both.RecordFile, std::filesystem::path("neu.dxreplay"));
    EXPECT_TRUE(both.FramesPerSecondGiven);
    EXPECT_FALSE(ParseProgramOptions(std::vector<std::string>{"--replay", "a"}).FramesPerSecondGiven);
    // Recording goes with anything.
    EXPECT_TRUE(ParseProgramOptions(std::vector<std::string>{"--sandbox", "--text", "Hi", "--record", "r"}).RecordFile);

    // The conflicting option stands once after --replay and once before it, so the refusal must
    // not depend on the order.
    for (const std::vector<std::string>& refused : {std::vector<std::string>{"--replay", "a", "--sandbox"},
                                                    std::vector<std::string>{"--text", "Hi", "--replay", "a"}}) {
        try {
            ParseProgramOptions(refused);
            ADD_FAILURE() << "accepted " << refused[0];
        } catch (const EUsage& error) {
            EXPECT_STREQ(error.what(), "--replay plays the text and the scene it was recorded with: --text and "
                                       "--sandbox cannot go with it");
        }
    }
    EXPECT_THROW(ParseProgramOptions(std::vector<std::string>{"--replay"}), EUsage);
}

} // namespace
