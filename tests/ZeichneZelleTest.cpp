#include "MassFixture.h"
#include "world/masses/Schattierungen.h"
#include "runtime/Errors.h"

namespace {

constexpr std::uint16_t Word(int red, int green, int blue)
{
    return static_cast<std::uint16_t>(blue + green * 32 + red * 1024);
}

class ZeichneZelleTest : public MassFixture {
protected:
    static void SetUpTestSuite() { InitialisiereSchattierung(); }

    ZeichneZelleTest()
    {
        masse.Rot = 220;
        masse.Gruen = 0;
        masse.Blau = 190;
    }

    std::uint16_t Draw(std::uint16_t here, std::uint16_t right, std::uint16_t below, std::uint16_t old = 10714)
    {
        Own(masse, 100, 100, here);
        Cell(101, 100).Hoehe = right;
        Cell(100, 101).Hoehe = below;
        SetPixel(100, 100, old);
        ZeichneZelle(masse, 100, 100, communication.SurfacePointer, communication.Pitch);
        return Pixel(100, 100);
    }

    TGrundMasse& masse = NeueMasse<TGrundMasse>(communication, *engine);
};

TEST_F(ZeichneZelleTest, TheWorkedExamples)
{
    EXPECT_EQ(Draw(150, 150, 150), Word(11, 9, 22));
    EXPECT_EQ(Draw(300, 300, 300), Word(15, 0, 13));
    EXPECT_EQ(Draw(300, 300, 300, 0x7FFF), Word(15, 0, 13)); // opaque: the old pixel does not count
}

TEST_F(ZeichneZelleTest, AThinCellDarkensTheOldPixelByOneStep)
{
    for (std::uint16_t height : {0, 1}) {
        EXPECT_EQ(Draw(height, height, height), Word(9, 13, 25)) << height;
        EXPECT_EQ(Draw(height, 0, 0, Word(31, 0, 1)), Word(30, 0, 0)) << height;
    }
}

TEST_F(ZeichneZelleTest, OpacityStepsFrom100ToOpaqueBetween201And202)
{
    // White at the flat-ground light 147 (lit 146 of 255 per channel) over black: 18 of 31 when
    // opaque, 100/255 of that (7) while translucent.
    masse.Rot = masse.Gruen = masse.Blau = 255;
    EXPECT_EQ(Draw(200, 200, 200, 0), Word(7, 7, 7));
    EXPECT_EQ(Draw(201, 201, 201, 0), Word(7, 7, 7));
    EXPECT_EQ(Draw(202, 202, 202, 0x7FFF), Word(18, 18, 18));
}

// Opaque white over black: the channel follows the light the two slopes give (flat ground 147,
// 18 of 31). A slope steeper than the table's range takes its last entry.
TEST_F(ZeichneZelleTest, SlopesAreTakenFromShiftedHeightsAndClamped)
{
    masse.Rot = masse.Gruen = masse.Blau = 255;
    struct Case {
        std::uint16_t Here, Right, Below;
        int Channel; // the slopes (a, b) and their light in the comment
    };
    for (const Case& c : {Case{2048, 0, 2048, 0},         // (-128, 0): facing away, light 0
                          Case{2047, 0, 2047, 0},         // (-127, 0): light 0
                          Case{300, 65535, 300, 24},      // (127, 0), clamped: light 198
                          Case{300, 300, 0, 12},          // (0, -18): light 102
                          Case{15 + 400, 16 + 400, 415, 18}}) { // (1, 0): light 150
        EXPECT_EQ(Draw(c.Here, c.Right, c.Below, 0), Word(c.Channel, c.Channel, c.Channel))
            << c.Here << " " << c.Right << " " << c.Below;
    }
}

TEST_F(ZeichneZelleTest, TheWordNeverSetsBit15)
{
    masse.Rot = masse.Gruen = masse.Blau = 254;
    for (std::uint16_t height : {0, 50, 150, 201, 202, 5000, 65535})
        for (std::uint16_t old : {0x0000, 0x7FFF, 0xFFFF})
            EXPECT_EQ(Draw(height, height, height, old) & 0x8000, 0) << height << " over " << old;
}

TEST_F(ZeichneZelleTest, ANeighbourOffTheGridIsARangeError)
{
    Own(masse, 639, 100, 300);
    EXPECT_THROW(ZeichneZelle(masse, 639, 100, communication.SurfacePointer, communication.Pitch), ERangeError);
    Own(masse, 100, 479, 300);
    EXPECT_THROW(ZeichneZelle(masse, 100, 479, communication.SurfacePointer, communication.Pitch), ERangeError);
}

} // namespace
