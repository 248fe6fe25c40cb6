#pragma once
// The drawing of one cell, inline so that the step's horizontal pass pays no call per pixel.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/MEngine.h"
#include "masses/Schattierungen.h"
#include "runtime/Checked.h"

struct TFarbe {
    std::uint8_t Rot, Gruen, Blau;
};

// Slope between two heights after both lost their low four bits, clamped to the table's index.
inline int Steigung(unsigned neighbour, unsigned own)
{
    const int slope = static_cast<int>(neighbour >> 4U) - static_cast<int>(own >> 4U);
    return slope > 127 ? 127 : (slope < -128 ? -128 : slope);
}

// Cell (x, y) must lie on the grid; its right and lower neighbours are checked.
inline void ZeichneZelleImGitter(const TZelle (&zellen)[kGridHeight][kGridWidth], TFarbe farbe,
                                 int x, int y, std::uint8_t* adresse, std::int32_t pitch)
{
    const unsigned h = zellen[y][x].Hoehe;
    const unsigned rechts = zellen[y][CheckIndex(x + 1, 0, kGridWidth - 1)].Hoehe;
    const unsigned unten = zellen[CheckIndex(y + 1, 0, kGridHeight - 1)][x].Hoehe;
    const unsigned licht = Schattierung(Steigung(rechts, h), Steigung(unten, h));

    // Opacity grows with the height: 0..100 up to height 201, fully opaque above.
    unsigned deckung = h >> 1U;
    if (deckung > 100)
        deckung = 255;

    std::uint8_t* pixel = adresse + static_cast<std::ptrdiff_t>(y) * pitch + 2 * x;
    unsigned altRot = 0, altGruen = 0, altBlau = 0;
    if (deckung < 255) {
        std::uint16_t alt;
        std::memcpy(&alt, pixel, sizeof alt);
        altRot = ((alt >> 10U) & 31U) << 3U;
        altGruen = ((alt >> 5U) & 31U) << 3U;
        altBlau = (alt & 31U) << 3U;
    }

    const unsigned rot = (licht * farbe.Rot) >> 8U;
    const unsigned gruen = (licht * farbe.Gruen) >> 8U;
    const unsigned blau = (licht * farbe.Blau) >> 8U;

    // Weights deckung and 255 - deckung; the shift by 11 divides by 256 * 8 and leaves 5 bits.
    const unsigned durch = 255 - deckung;
    const unsigned neuRot = (rot * deckung + durch * altRot) >> 11U;
    const unsigned neuGruen = (gruen * deckung + durch * altGruen) >> 11U;
    const unsigned neuBlau = (blau * deckung + durch * altBlau) >> 11U;

    const auto wort = static_cast<std::uint16_t>(neuBlau | (neuGruen << 5U) | (neuRot << 10U));
    std::memcpy(pixel, &wort, sizeof wort);
}
