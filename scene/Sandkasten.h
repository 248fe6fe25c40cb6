#pragma once
// The scene to play with: empty inside the border. Holding mouse button 0 pours a soft mass at the
// cursor, a typed character drops its letter mass there, each press of Backspace takes the newest
// mass away and Delete all of them; a small mark shows where the cursor is.

#include <array>
#include <cstdint>
#include <vector>

#include "engine/MEngine.h"
#include "engine/ScanCodes.h"
#include "masses/SpielMassen_Macro.h"
#include "runtime/Random.h"

// The masses a mass table can hold (numbers 1 to 255).
constexpr int kMassenKapazitaet = 255;

class TSandkasten : public TMasseEngine {
public:
    TSandkasten(TCommunication& ACommunication, TRandom& Zufall);

    // Handles the frame's input (new masses first, then removals), shows the table's use in the
    // HUD's second line, steps every mass in ascending order of their numbers and draws the
    // cursor mark over them; returns 0.
    std::int32_t Step() override;

    // Masses in the table, the border included.
    int MassenInGebrauch() const;

private:
    bool TabelleVoll() const;
    void Eingabe();
    void Giessen();
    void LasseZeichenFallen(unsigned char Zeichen);
    // Frees the mass's cells and destroys it.
    void Entferne(TMasse& Masse);
    void ZeichneZeiger();

    TRandom& Zufall;
    // The masses the user made, oldest first; the engine owns them.
    std::vector<TMasse*> Gesetzt;
    // The mass that is being poured while button 0 stays down, or null.
    TGrundMasse* Guss = nullptr;
    bool KnopfWarUnten = false;
};
