/*
 * Checks the title scene of a shell that InitAll has built with seed 17: which masses it creates,
 * which pixels they own, and what stays unchanged when a surface call fails. The tests step the
 * scene alone, then compare the Besitzer of the grid cells with the pixels in the headless back
 * buffer. The last test works without the shell: it lets a TMenu1 draw into a plain vector, so it
 * loads and frees the glyphs itself.
 */
#include "DxAdapterFaults.h"
#include "ShellFixture.h"
#include "diagnostics/UnsichtbareFehler.h"
#include "diagnostics/DXTools.h"

namespace {

using platform::Operation;

// The title scene as the program builds it, on the headless backend, with a fixed seed.
class SceneTest : public BuiltShellTest {
protected:
    SceneTest() : BuiltShellTest(17) {}

    // The scene's part of a frame, without input and HUD.
    void SceneFrame() { shell.StepScene(); }

    const TMasseEngine& Scene() { return shell.Scene(); }

    platform::Ref<platform::Surface> BackBuffer()
    {
        platform::Ref<platform::Surface> backBuffer;
        EXPECT_EQ(platform.FrontSurface()->GetAttachedSurface(backBuffer), platform::DD_OK);
        return backBuffer;
    }
};

TEST_F(SceneTest, ANewTitleSceneHoldsExactly18Masses)
{
    EXPECT_NE(dynamic_cast<const TMenu1*>(&Scene()), nullptr);
    EXPECT_EQ(Scene().Massen[0], nullptr);
    EXPECT_NE(dynamic_cast<THauptMenu*>(Scene().Massen[1]), nullptr);
    EXPECT_EQ(Scene().Massen[1]->Bereich, (TBereich{0, 0, 0, 0}));
    EXPECT_NE(dynamic_cast<TRandMasse*>(Scene().Massen[2]), nullptr);
    for (int n = 3; n <= 18; ++n) {
        // A mass of another type gives nullptr here, and the ASSERT ends the test before letter is
        // dereferenced.
        const auto* letter = dynamic_cast<TFormMatrixMasse*>(Scene().Massen[static_cast<std::size_t>(n)]);
        ASSERT_NE(letter, nullptr) << n;
        // Where char is signed, a code above 127 would be a negative index into Schrift without
        // this cast. Mass 3 takes character 0, mass 18 character 15.
        const auto code = static_cast<unsigned char>(kTitelText[n - 3]);
        // Addresses are compared, so an equal copy of the glyph would not pass.
        EXPECT_EQ(&letter->Form, Schrift[code].get()) << n;
        if (code == ' ') {
            EXPECT_EQ(letter->Zellenzahl, 0) << n; // the blank glyph marks nothing
            continue;
        }
        // Matrix i (1..16) lies at column 30 i + 20, row 100; the box is inside it and the border.
        const int left = 30 * (n - 2) + 20;
        // For n = 3 the box must lie in columns 50 to 109, for n = 18 in 500 to 559. Neighbouring
        // matrices overlap by 30 columns.
        EXPECT_GE(letter->Bereich.Left, left) << n;
        EXPECT_LE(letter->Bereich.Right, left + 59) << n;
        EXPECT_GE(letter->Bereich.Top, 100) << n;
        EXPECT_LE(letter->Bereich.Bottom, 159) << n;
        EXPECT_GT(letter->Zellenzahl, 0) << n;
    }
    for (std::size_t n = 19; n < 256; ++n)
        EXPECT_EQ(Scene().Massen[n], nullptr) << n;
}

TEST_F(SceneTest, OneSeedBuildsOneScene)
{
    platform::HeadlessBackend otherBackend;
    platform::DxAdapter otherPlatform(otherBackend);
    TShell other(otherPlatform, TShellOptions{.Seed = 17});
    other.InitAll();
    for (int y = 0; y < kGridHeight; ++y)
        for (int x = 0; x < kGridWidth; ++x) {
            ASSERT_EQ(other.Scene().Zelle(x, y).Hoehe, Scene().Zelle(x, y).Hoehe);
            ASSERT_EQ(other.Scene().Zelle(x, y).Besitzer, Scene().Zelle(x, y).Besitzer);
        }
}

TEST_F(SceneTest, EveryPixelNoMassDrawsHoldsTheBackground)
{
    for (int frame = 0; frame < 5; ++frame)
        SceneFrame();
    const auto* back = platform.BackBuffer();
    int letterPixels = 0;
    for (int y = 0; y < kGridHeight; ++y)
        for (int x = 0; x < kGridWidth; ++x) {
            const std::uint16_t pixel = back->Pixel(x, y);
            const std::uint8_t owner = Scene().Zelle(x, y).Besitzer;
            if (owner == 2) {
                ASSERT_EQ(pixel, 0) << x << "," << y; // the border is black
            } else if (pixel != kTitelfarbe) {
                // The check runs one way only: a cell owned by a letter may still show the
                // background colour, but a drawn pixel must have a letter as its owner.
                ASSERT_GE(owner, 3) << x << "," << y << " drawn without an owner";
                ++letterPixels;
            }
        }
    EXPECT_GT(letterPixels, 1000);
    // The fixture's adapter has a padded pitch, so writing past the end of a row would show up
    // here.
    EXPECT_TRUE(back->PaddingIntact());
    EXPECT_FALSE(back->Locked());
}

TEST_F(SceneTest, AFailingLockLeavesTheMassesUnstepped)
{
    // A copy, not a reference, so it keeps the box from before the failed step.
    const TBereich box = Scene().Massen[3]->Bereich;
    platform::DxAdapterFaults(platform).Inject(Operation::Lock, platform::DDERR_SURFACELOST);
    EXPECT_THROW(SceneFrame(), EDirectX);
    EXPECT_EQ(Scene().Massen[3]->Bereich, box);
    EXPECT_EQ(static_cast<TGrundMasse*>(Scene().Massen[3])->Vorrat, 0);
    EXPECT_EQ(logs.Read("dxerror.txt"), DXErrorText(platform::DDERR_SURFACELOST) + "\r\n");
}

TEST_F(SceneTest, AFailingFillDropsTheSurfaceReference)
{
    const platform::Ref<platform::Surface> backBuffer = BackBuffer();
    // The count is taken while this test holds its own reference; one left behind on the error
    // path would make it higher.
    const std::uint32_t references = backBuffer->ReferenceCount();
    platform::DxAdapterFaults(platform).Inject(Operation::ColourFill, platform::DDERR_GENERIC);
    EXPECT_THROW(FillSurface(backBuffer, kTitelfarbe), EDirectX);
    EXPECT_EQ(backBuffer->ReferenceCount(), references);
    EXPECT_THROW(SceneFrame(), EDirectX);
    EXPECT_EQ(backBuffer->ReferenceCount(), references);
    EXPECT_FALSE(platform.BackBuffer()->Locked()); // the fill failed before the lock
}

TEST_F(SceneTest, TheFillUsesTheLow16BitsOfTheColour)
{
    // The upper half is filled with bits that must not reach the 16-bit pixels.
    FillSurface(BackBuffer(), 0xABCD0000U | kTitelfarbe);
    EXPECT_EQ(platform.BackBuffer()->Pixel(0, 0), kTitelfarbe);
    EXPECT_EQ(platform.BackBuffer()->Pixel(639, 479), kTitelfarbe);
}

// The scene on a picture of its own: without clearing, the border is not painted and no pixel
// outside the letters is touched.
TEST(TitleSceneTest, WithoutClearingTheBorderAndTheBackgroundStayAlone)
{
    TemporaryLogDirectory logs;
    InitialisiereSchattierung();
    LadeSchrift("font.mtx");
    constexpr int kRowWords = 704;
    // 0x1234 marks untouched pixels; whatever differs afterwards was drawn by the scene.
    std::vector<std::uint16_t> picture(static_cast<std::size_t>(kRowWords) * kGridHeight, 0x1234);
    TCommunication communication{WriteErrorLog};
    communication.SurfacePointer = reinterpret_cast<std::uint8_t*>(picture.data());
    // The pitch counts bytes: 704 words are 1408 bytes, 64 words more than the 640 visible pixels.
    communication.Pitch = kRowWords * 2;
    communication.ClearSurface = false;
    TRandom zufall(17);
    {
        // The block destroys the scene before GibSchriftFrei frees the glyphs that its letters
        // refer to.
        auto scene = std::make_unique<TMenu1>(communication, zufall);
        scene->Step();
    }
    GibSchriftFrei();
    EXPECT_EQ(picture[0], 0x1234);
    EXPECT_EQ(picture[479 * kRowWords + 639], 0x1234);
    EXPECT_EQ(picture[400 * kRowWords + 320], 0x1234);
    int drawn = 0;
    // These bounds enclose all 16 matrices: columns 30 * 1 + 20 = 50 to 30 * 16 + 20 + 59 = 559,
    // rows 100 to 159.
    for (int y = 100; y < 160; ++y)
        for (int x = 50; x < 560; ++x)
            drawn += picture[static_cast<std::size_t>(y * kRowWords + x)] != 0x1234 ? 1 : 0;
    EXPECT_GT(drawn, 1000) << "the letters are drawn";
}

} // namespace
