#pragma once
// The kinds of mass: the fixed border, the soft simulated mass and the mass cut out of a shape
// matrix, with their construction, their per-frame step and the drawing of one cell.

#include <array>
#include <cstdint>

#include "world/engine/MEngine.h"
#include "world/masses/MassenWerte.h"
#include "world/masses/Zeichnen.h"
#include "runtime/Random.h"

// The one-cell border around the whole grid; paints itself black while the frame clears.
class TRandMasse : public TMasse {
public:
    TRandMasse(TCommunication& ACommunication, TMasseEngine& AEngine);
    std::int32_t Step() override;
    const char* KindName() const override { return "TRandMasse"; }
};

// One 60 x 60 shape: byte column * 60 + row, nonzero where the shape covers the cell.
constexpr int kFormSize = 60;
using TForm = std::array<std::uint8_t, kFormSize * kFormSize>;

// What a shape adds to the pay-out of each cell of its window: 50 on the shape, -50 off it. Laid
// out for both passes, so that a run's stretch of it lies in one piece: Spalten holds column c's
// 60 rows at c * 60, Zeilen row r's 60 columns at r * 60.
struct TFormLenkung {
    explicit TFormLenkung(const TForm& form);
    std::array<std::int8_t, kFormSize * kFormSize> Spalten;
    std::array<std::int8_t, kFormSize * kFormSize> Zeilen;
};

// A soft mass: a colour, a height reservoir and the parameters of its flow (its TMassenWerte, read
// by their names, masse.Abgabe, or whole through Werte()). Its step moves height along the runs of
// its cells, column by column and then row by row, and draws the cells it keeps.
class TGrundMasse : public TMasse, public TMassenWerte {
public:
    TGrundMasse(TCommunication& ACommunication, TMasseEngine& AEngine);
    std::int32_t Step() override;
    const char* KindName() const override { return "TGrundMasse"; }
    const TGrundMasse* Grundmasse() const override { return this; }
    // The shape matrix the mass was cut from, or null for a mass of no shape. The shape steers the
    // pay-out of the step; a mass of no shape shares evenly.
    virtual const TForm* Formmatrix() const { return nullptr; }
    // The steering of the pay-out by that shape, or null.
    virtual const TFormLenkung* Formlenkung() const { return nullptr; }

    // Sets all four flow shifts to one value.
    void SetzeFluss(std::uint8_t value);
    // A bright colour: one channel off, the other two summing to more than 400. Four draws from
    // Zufall per attempt (red, green, blue, the channel to clear).
    void WaehleFarbe(TRandom& Zufall);
    // Claims the free cells within Radius of cell (x, y), column by column from the left, each
    // column from the top, each with a height of 1 to 10000 drawn from Zufall; keeps Zellenzahl
    // and Bereich up to date. Cells off the grid or of other masses are left alone. Returns how
    // many cells it claimed.
    int Giesse(int x, int y, int Radius, TRandom& Zufall);
    // The colour prepared for the step's drawing; made again only when Rot, Gruen or Blau have
    // changed since, not every step.
    const TPinsel& Pinsel();

    TMassenWerte& Werte() { return *this; }
    const TMassenWerte& Werte() const { return *this; }

private:
    std::array<std::uint8_t, 3> pinselFarbe_{Rot, Gruen, Blau};
    TPinsel pinsel_{Rot, Gruen, Blau};
};

// How far around the cursor a poured mass claims cells at first (the sandbox's brush sets it).
constexpr int kAnfangsGiessradius = 6;

// A soft mass whose first cells are cut out of a shape matrix, with random heights and a random
// colour; its step steers the pay-out by the matrix.
class TFormMatrixMasse : public TGrundMasse {
public:
    // X, Y: the grid cell under column 0, row 0 of the matrix. Heights and colour are drawn from
    // Zufall in a fixed order: one per claimed cell, then four per colour attempt. The shape must
    // stay as it is while the mass lives (the glyph table's shapes do): its steering is made once.
    TFormMatrixMasse(TCommunication& ACommunication, TMasseEngine& AEngine, std::int32_t X,
                     std::int32_t Y, const TForm& AForm, TRandom& Zufall);
    const char* KindName() const override { return "TFormMatrixMasse"; }
    const TForm* Formmatrix() const override { return &Form; }
    const TFormLenkung* Formlenkung() const override { return &Lenkung; }

    const TForm& Form; // not owned; outlives the mass
    const TFormLenkung Lenkung;
};

// Draws cell (x, y) of the mass into the locked picture at Adresse with Pitch bytes per row: its
// colour lit by the slopes towards the right and lower neighbours, blended over the old pixel by
// the cell's height. Raises ERangeError for a neighbour off the grid.
void ZeichneZelle(const TGrundMasse& Masse, int x, int y, std::uint8_t* Adresse, std::int32_t Pitch);
