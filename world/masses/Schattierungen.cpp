#include "world/masses/Schattierungen.h"

#include <cmath>

TSchattierung Schattierung;

void BerechneSchattierung(const TLicht& licht)
{
    const double length = std::sqrt(licht.X * licht.X + licht.Y * licht.Y + licht.Z * licht.Z);
    for (int a = -128; a <= 127; ++a) {
        for (int b = -128; b <= 127; ++b) {
            // The surface rises by a/64 per pixel along x and b/64 along y; its normal is
            // (gx, gy, -1) and v the cosine between normal and light.
            const double gx = a * 0.015625;
            const double gy = b * 0.015625;
            const double numerator = gx * licht.X + gy * licht.Y - licht.Z;
            const double denominator = std::sqrt(gx * gx + gy * gy + 1.0) * length;
            double v = numerator / denominator;
            if (!(v >= 0.0))
                v = 0.0;
            // nearbyint rounds a tie to the even integer in the default rounding mode.
            Schattierung.Werte[TSchattierung::Ort(a, b)] =
                static_cast<std::uint8_t>(std::nearbyint(v * 255.0));
        }
    }
}

void InitialisiereSchattierung()
{
    BerechneSchattierung(TLicht{1.0, 1.0, -1.0});
}
