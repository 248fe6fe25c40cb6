/*
 * Masses take their ground here by writing their number and a height into the engine's shared
 * grid, where a Besitzer of 0 marks a free cell. The border overwrites what it finds, so it has to
 * be built first; soft masses claim only free cells and thereby leave it whole. Each claim also
 * updates the mass's count and box, which its later steps rely on.
 */
#include "world/masses/SpielMassen_Macro.h"

#include <cstring>

#include "world/masses/Zeichnen.h"
#include "runtime/Checked.h"

namespace {

// A pixel is two bytes wide, hence 2 * x, while rows are Pitch bytes apart. The caller must keep x
// and y on the surface.
void SchreibePixel(const TCommunication& communication, int x, int y, std::uint16_t value)
{
    std::uint8_t* pixel = communication.SurfacePointer +
                          static_cast<std::ptrdiff_t>(y) * communication.Pitch + 2 * x;
    std::memcpy(pixel, &value, sizeof value);
}

} // namespace

TRandMasse::TRandMasse(TCommunication& ACommunication, TMasseEngine& AEngine)
    : TMasse(ACommunication, AEngine)
{
    // Written whatever the cells held: the scene makes the border before any mass with cells.
    for (int x = 0; x < kGridWidth; ++x) {
        Engine.Zelle(x, 0) = TZelle{Nummer, 0};
        Engine.Zelle(x, kGridHeight - 1) = TZelle{Nummer, 0};
    }
    for (int y = 0; y < kGridHeight; ++y) {
        Engine.Zelle(0, y) = TZelle{Nummer, 0};
        Engine.Zelle(kGridWidth - 1, y) = TZelle{Nummer, 0};
    }
    Bereich = TBereich{0, 0, kGridWidth - 1, kGridHeight - 1};
}

std::int32_t TRandMasse::Step()
{
    // Without a clear in this frame the black edge is left as it was painted before.
    if (!Communication.ClearSurface)
        return 0;
    for (int x = 0; x < kGridWidth; ++x) {
        SchreibePixel(Communication, x, 0, 0);
        SchreibePixel(Communication, x, kGridHeight - 1, 0);
    }
    for (int y = 0; y < kGridHeight; ++y) {
        SchreibePixel(Communication, 0, y, 0);
        SchreibePixel(Communication, kGridWidth - 1, y, 0);
    }
    return 0;
}

TGrundMasse::TGrundMasse(TCommunication& ACommunication, TMasseEngine& AEngine)
    : TMasse(ACommunication, AEngine)
{
    Bereich = TBereich{kGridWidth - 1, kGridHeight - 1, 0, 0}; // empty: every cell claimed widens it
}

void TGrundMasse::SetzeFluss(std::uint8_t value)
{
    FlussLinks = FlussRechts = FlussOben = FlussUnten = value;
}

// Repeats until the two channels left on exceed 400 together. Draws of 200, 180, 250 pass when red
// is cleared (430) but are all drawn again when blue is (380). As a draw ends at 254, neither
// remaining channel can be below 147.
void TGrundMasse::WaehleFarbe(TRandom& Zufall)
{
    do {
        Rot = static_cast<std::uint8_t>(Zufall.Random(255));
        Gruen = static_cast<std::uint8_t>(Zufall.Random(255));
        Blau = static_cast<std::uint8_t>(Zufall.Random(255));
        switch (Zufall.Random(3)) {
        case 0: Rot = 0; break;
        case 1: Gruen = 0; break;
        default: Blau = 0; break;
        }
    } while (int{Rot} + int{Gruen} + int{Blau} <= 400);
}

int TGrundMasse::Giesse(int x, int y, int Radius, TRandom& Zufall)
{
    int claimed = 0;
    for (int column = x - Radius; column <= x + Radius; ++column) {
        for (int row = y - Radius; row <= y + Radius; ++row) {
            const int dx = column - x;
            const int dy = row - y;
            // Compares squares, so no root is needed: with Radius 6, offset (4, 4) gives 32 <= 36
            // and is in, (5, 4) gives 41 and is out.
            if (dx * dx + dy * dy > Radius * Radius)
                continue;
            if (column < 0 || column >= kGridWidth || row < 0 || row >= kGridHeight)
                continue;
            TZelle& cell = Engine.Zelle(column, row);
            if (cell.Besitzer != 0)
                continue;
            cell.Besitzer = Nummer;
            cell.Hoehe = static_cast<std::uint16_t>(Zufall.Random(10000) + 1);
            // The count stops at 65535 instead of wrapping to 0, because the step divides the
            // reservoir by it. The returned number still includes such cells.
            if (Zellenzahl < UINT16_MAX)
                ++Zellenzahl;
            ++claimed;
            ErweitereBereich(column, row);
        }
    }
    return claimed;
}

// Stores each value twice, transposed: column 2, row 5 goes to Spalten[125] and Zeilen[302].
TFormLenkung::TFormLenkung(const TForm& form)
{
    for (int spalte = 0; spalte < kFormSize; ++spalte)
        for (int zeile = 0; zeile < kFormSize; ++zeile) {
            const std::int8_t lenkung = form[static_cast<std::size_t>(spalte * kFormSize + zeile)] != 0 ? 50 : -50;
            Spalten[static_cast<std::size_t>(spalte * kFormSize + zeile)] = lenkung;
            Zeilen[static_cast<std::size_t>(zeile * kFormSize + spalte)] = lenkung;
        }
}

TFormMatrixMasse::TFormMatrixMasse(TCommunication& ACommunication, TMasseEngine& AEngine,
                                   std::int32_t X, std::int32_t Y, const TForm& AForm,
                                   TRandom& Zufall)
    : TGrundMasse(ACommunication, AEngine), Form(AForm), Lenkung(AForm)
{
    // Stays inverted, left beyond right, if the shape finds no free cell.
    Bereich = TBereich{kGridWidth, kGridHeight, -1, -1};
    Zellenzahl = 0;

    // Claim the covered free cells column by column, each column from the top; cells off the grid
    // and cells of other masses are left alone.
    for (std::int64_t x = X; x <= std::int64_t{X} + kFormSize - 1; ++x) {
        for (std::int64_t y = Y; y <= std::int64_t{Y} + kFormSize - 1; ++y) {
            if (Form[static_cast<std::size_t>((x - X) * kFormSize + (y - Y))] == 0)
                continue;
            if (x < 0 || x >= kGridWidth || y < 0 || y >= kGridHeight)
                continue;
            TZelle& cell = Engine.Zelle(static_cast<int>(x), static_cast<int>(y));
            if (cell.Besitzer != 0)
                continue;
            cell.Besitzer = Nummer;
            cell.Hoehe = static_cast<std::uint16_t>(Zufall.Random(10000) + 1);
            ++Zellenzahl; // at most 3600
            ErweitereBereich(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
        }
    }

    WaehleFarbe(Zufall);
    Wachsschwelle = 300;
    Sterbeschwelle = 100;
    SetzeFluss(4);
    Abgabe = 0;
}

// Compares the colour on every call, so Rot, Gruen and Blau may be assigned directly without
// telling the brush. The reference points to the member, which a later call overwrites after a
// colour change.
const TPinsel& TGrundMasse::Pinsel()
{
    const std::array<std::uint8_t, 3> farbe{Rot, Gruen, Blau};
    if (farbe != pinselFarbe_) {
        pinsel_ = TPinsel(Rot, Gruen, Blau);
        pinselFarbe_ = farbe;
    }
    return pinsel_;
}

void ZeichneZelle(const TGrundMasse& Masse, int x, int y, std::uint8_t* Adresse, std::int32_t Pitch)
{
    // The cell itself and its right and lower neighbours must lie on the grid.
    CheckIndex(x, 0, kGridWidth - 2);
    CheckIndex(y, 0, kGridHeight - 2);
    // Prepares a whole brush of 256 light values for one cell, since Pinsel() cannot be called on
    // a const mass; the step's row pass uses the kept one.
    ZeichnePixel(&Masse.Engine.Zelle(x, y),
                 Adresse + static_cast<std::ptrdiff_t>(y) * Pitch + 2 * x,
                 TPinsel(Masse.Rot, Masse.Gruen, Masse.Blau));
}
