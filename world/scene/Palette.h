#pragma once
// The sandbox's colours: a dozen chosen to stand out on the blue background (no blue among them),
// plus "random" (each new mass its own bright colour, as at first). The choice holds for the pours
// and letters that follow. The strip that shows the choices lies at the picture's right edge, one swatch under the
// other; the sandbox reads a click on it, the shell draws it after the scene (in no hash).

#include <array>
#include <cstdint>
#include <optional>

#include "world/scene/Verlauf.h"

struct TFarbe {
    std::uint8_t Rot, Gruen, Blau;
    const char* Name; // English, as the notice of a new choice says it
};

// Choice 0 is random, choice k (1 to 12) the colour kPalette[k - 1].
constexpr std::array<TFarbe, 12> kPalette{{
    {235, 50, 45, "red"},
    {255, 140, 20, "orange"},
    {250, 215, 40, "yellow"},
    {170, 235, 50, "lime"},
    {30, 170, 70, "green"},
    {40, 225, 200, "turquoise"},
    {235, 60, 200, "magenta"},
    {255, 150, 180, "pink"},
    {120, 40, 160, "purple"},
    {140, 80, 35, "brown"},
    {240, 240, 235, "white"},
    {30, 30, 30, "black"},
}};
constexpr int kZufallsfarbe = 0;
constexpr int kFarbwahlen = static_cast<int>(kPalette.size()) + 1;

// The colour of a choice, or none for random.
constexpr std::optional<TFarbe> Farbe(int Wahl)
{
    if (Wahl <= kZufallsfarbe || Wahl >= kFarbwahlen)
        return std::nullopt;
    return kPalette[static_cast<std::size_t>(Wahl - 1)];
}

// The strip: swatch k (choice k) covers columns kStreifenLinks to kStreifenLinks + kFeldGroesse - 1
// and rows kStreifenOben + k * kFeldAbstand to that + kFeldGroesse - 1; a click in the gaps
// between the swatches chooses nothing.
constexpr int kFeldGroesse = 16;
constexpr int kFeldAbstand = 18;
constexpr int kStreifenLinks = 620;
constexpr int kStreifenOben = 24;

// The choice whose swatch lies under the point, if any.
constexpr std::optional<int> FeldUnter(TPunkt Punkt)
{
    if (Punkt.X < kStreifenLinks || Punkt.X >= kStreifenLinks + kFeldGroesse || Punkt.Y < kStreifenOben)
        return std::nullopt;
    const int wahl = (Punkt.Y - kStreifenOben) / kFeldAbstand;
    if (wahl >= kFarbwahlen || (Punkt.Y - kStreifenOben) % kFeldAbstand >= kFeldGroesse)
        return std::nullopt;
    return wahl;
}
