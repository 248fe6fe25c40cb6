#include "masses/Schattierungen.h"

#include <cmath>

TSchattierung Schattierung;
double LightX = 0.0;
double LightY = 0.0;
double LightZ = 0.0;

void ComputeShading()
{
    const double length = std::sqrt(LightX * LightX + LightY * LightY + LightZ * LightZ);
    for (int a = -128; a <= 127; ++a) {
        for (int b = -128; b <= 127; ++b) {
            // The surface rises by a/64 per pixel along x and b/64 along y; its normal is
            // (gx, gy, -1) and v the cosine between normal and light.
            const double gx = a * 0.015625;
            const double gy = b * 0.015625;
            const double numerator = gx * LightX + gy * LightY - LightZ;
            const double denominator = std::sqrt(gx * gx + gy * gy + 1.0) * length;
            double v = numerator / denominator;
            if (!(v >= 0.0))
                v = 0.0;
            // nearbyint rounds a tie to the even integer in the default rounding mode.
            Schattierung.Werte[(a + 128) * 256 + (b + 128)] =
                static_cast<std::uint8_t>(std::nearbyint(v * 255.0));
        }
    }
}

void InitialiseShading()
{
    LightX = 1.0;
    LightY = 1.0;
    LightZ = -1.0;
    ComputeShading();
}
