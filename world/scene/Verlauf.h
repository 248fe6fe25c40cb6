#pragma once
// The sandbox's undo and redo: what the sandbox held before each of the user's actions, as a
// whole copy of the grid and the values of each mass, so that taking an action back takes back the
// flow since then as well.
//
// Memory: one state is the grid (640 x 480 cells of 4 bytes, 1,228,800 bytes) and the values of
// at most 254 masses of some 56 bytes each (14 KB). At most kTiefe states are kept, undo and redo together (an undo moves one
// state from the one side to the other), so the history never holds more than 32 x 1.24 MB, about
// 40 MB; a 33rd action forgets the oldest.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "world/engine/MEngine.h"
#include "world/masses/MassenWerte.h"
#include "world/masses/SpielMassen_Macro.h"

// A point of the grid: column, row.
struct TPunkt {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    friend bool operator==(const TPunkt&, const TPunkt&) = default;
};

// One of the user's soft masses: its number, the shape it was cut from (null: poured), its box
// and its values.
struct TMassenStand {
    std::uint8_t Nummer;
    const TForm* Form;
    TBereich Bereich;
    TMassenWerte Werte;
};

struct TStand {
    std::unique_ptr<TZellen> Zellen;
    std::vector<TMassenStand> Massen; // oldest first, as the sandbox made them
    TPunkt Schreibstelle;
    TPunkt Zeilenanfang;
};

class TVerlauf {
public:
    static constexpr std::size_t kTiefe = 32;

    // The state before a new action: what could be redone is gone.
    void Merke(TStand Vorher);
    bool KannZuruecknehmen() const { return !zurueck_.empty(); }
    bool KannWiederholen() const { return !vor_.empty(); }
    // The state to go back (or forward) to; Jetzt is kept to go the other way again. Only when
    // there is one.
    TStand NimmZurueck(TStand Jetzt);
    TStand Wiederhole(TStand Jetzt);
    // States kept, undo and redo together.
    std::size_t Staende() const { return zurueck_.size() + vor_.size(); }

private:
    std::deque<TStand> zurueck_; // newest last
    std::vector<TStand> vor_;    // the next to redo last
};
