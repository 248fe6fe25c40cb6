/*
 * Pins down the shading table that InitialisiereSchattierung fills: sample values, its symmetry
 * and totals over all index pairs from -128 to 127, and its storage order. The table is filled
 * once for the suite, and the tests only read it.
 */
#include <gtest/gtest.h>

#include "world/masses/Schattierungen.h"

namespace {

class SchattierungTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitialisiereSchattierung(); }
};

TEST_F(SchattierungTest, SampleValues)
{
    struct Sample {
        int A, B, Value;
    };
    for (const Sample& s : {Sample{0, 0, 147}, {1, 1, 152}, {-1, -1, 143}, {16, 16, 208}, {-16, -16, 69},
                            {32, 32, 240}, {64, 64, 255}, {127, 127, 246}, {64, 0, 208}, {-63, 0, 2},
                            {0, 127, 198}, {127, -128, 48}, {100, -100, 61}, {-64, -64, 0}, {-128, -128, 0}})
        EXPECT_EQ(Schattierung(s.A, s.B), s.Value) << "[" << s.A << ", " << s.B << "]";
}

TEST_F(SchattierungTest, ZeroExactlyWhereTheSurfaceFacesAwayAndSymmetric)
{
    int zeros = 0, full = 0;
    for (int a = -128; a <= 127; ++a)
        for (int b = -128; b <= 127; ++b) {
            const int value = Schattierung(a, b);
            zeros += value == 0;
            full += value == 255;
            ASSERT_EQ(value == 0, a + b <= -64) << a << "," << b;
            ASSERT_EQ(value, Schattierung(b, a)) << a << "," << b;
        }
    // With both indices shifted by 128 the condition becomes i + j <= 192, which 193 * 194 / 2 =
    // 18721 pairs meet.
    EXPECT_EQ(zeros, 18721);
    EXPECT_EQ(full, 265);
}

TEST_F(SchattierungTest, StorageIsByTheFirstIndex)
{
    // Adding 128 maps -128 to 0, so [64, 0] lies at 192 * 256 + 128 = 49280.
    EXPECT_EQ(Schattierung.Werte[(64 + 128) * 256 + (0 + 128)], 208);
    EXPECT_EQ(Schattierung.Werte[(-63 + 128) * 256 + (0 + 128)], 2);
    EXPECT_EQ(Schattierung.Werte[0], 0);
}

} // namespace
