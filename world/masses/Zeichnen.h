#pragma once
// The drawing of one cell, inline so that the step's row pass pays no call per pixel.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "world/engine/MEngine.h"
#include "world/masses/Schattierungen.h"

// A mass's colour, prepared for a step: the lit colour for every light value, and the word an
// opaque cell writes for it (opaque cells, most of a settled mass, then cost one lookup).
class TPinsel {
public:
    TPinsel(std::uint8_t rot, std::uint8_t gruen, std::uint8_t blau)
    {
        for (unsigned licht = 0; licht < 256; ++licht) {
            const unsigned r = (licht * rot) >> 8U;
            const unsigned g = (licht * gruen) >> 8U;
            const unsigned b = (licht * blau) >> 8U;
            lit_[licht] = {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)};
            deckend_[licht] = Mischen(r, g, b, 255, 0, 0, 0);
        }
    }

    // Cell of height h lit by `licht` (0..255) over the pixel.
    std::uint16_t Wort(unsigned h, unsigned licht, const std::uint8_t* pixel) const
    {
        // Opacity grows with the height: 0..100 up to height 201, fully opaque above, where the
        // old pixel is not read.
        if (h > 201)
            return deckend_[licht];
        std::uint16_t alt;
        std::memcpy(&alt, pixel, sizeof alt);
        const Lit& farbe = lit_[licht];
        return Mischen(farbe.Rot, farbe.Gruen, farbe.Blau, h >> 1U, ((alt >> 10U) & 31U) << 3U,
                       ((alt >> 5U) & 31U) << 3U, (alt & 31U) << 3U);
    }

private:
    struct Lit {
        std::uint8_t Rot, Gruen, Blau;
    };

    // Weights deckung and 255 - deckung; the shift by 11 divides by 256 * 8 and leaves 5 bits.
    static std::uint16_t Mischen(unsigned rot, unsigned gruen, unsigned blau, unsigned deckung,
                                 unsigned altRot, unsigned altGruen, unsigned altBlau)
    {
        const unsigned durch = 255 - deckung;
        const unsigned neuRot = (rot * deckung + durch * altRot) >> 11U;
        const unsigned neuGruen = (gruen * deckung + durch * altGruen) >> 11U;
        const unsigned neuBlau = (blau * deckung + durch * altBlau) >> 11U;
        return static_cast<std::uint16_t>(neuBlau | (neuGruen << 5U) | (neuRot << 10U));
    }

    std::array<Lit, 256> lit_;
    std::array<std::uint16_t, 256> deckend_;
};

// Where in Schattierung the light of a cell of height h lies, with its right neighbour of height
// hRechts and its lower one of height hUnten: the slopes are taken between the heights / 16.
inline int LichtOrt(unsigned h, unsigned hRechts, unsigned hUnten)
{
    const int eigen = static_cast<int>(h >> 4U);
    const int steigungX = std::clamp(static_cast<int>(hRechts >> 4U) - eigen, -128, 127);
    const int steigungY = std::clamp(static_cast<int>(hUnten >> 4U) - eigen, -128, 127);
    return TSchattierung::Ort(steigungX, steigungY);
}

// Draws the cell at `zelle` in the grid's array, a cell whose right and lower neighbours lie on the
// grid (the caller checks), into the pixel at `pixel`.
inline void ZeichnePixel(const TZelle* zelle, std::uint8_t* pixel, const TPinsel& pinsel)
{
    const unsigned licht = Schattierung.Werte[LichtOrt(zelle[0].Hoehe, zelle[1].Hoehe, zelle[kGridWidth].Hoehe)];
    const std::uint16_t wort = pinsel.Wort(zelle[0].Hoehe, licht, pixel);
    std::memcpy(pixel, &wort, sizeof wort);
}
