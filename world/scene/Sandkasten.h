#pragma once
// The scene to play with: empty inside the border. Holding mouse button 0 pours a soft mass at the
// cursor, in a circle of the brush's radius ([ and ] or the wheel, 1 to 30); typed characters drop
// their letter masses as a typewriter would, from where the cursor last moved or was clicked, each
// 30 columns right of the one before, Enter (or the right border) starting a row 70 below; each
// press of Backspace takes the newest mass away and Delete all of them; Ctrl+Z takes the last of
// these actions back, Ctrl+Y (or Ctrl+Shift+Z) does it again; Pause or F5 stops and starts the
// flow, and F6 steps it once while it stands (keys that type nothing: a typed space moves the
// typing position on, '.' drops its letter). A mark shows where the cursor is and the brush's
// reach. The tools: the palette (a click on its strip, or F2 and Shift+F2) chooses the colour of
// the next pours and letters; the right button erases the cells under the brush along its path
// (a mass left with none is freed); the middle button, or Alt with button 0, takes the mass under
// the cursor away. Every erasing stroke and every mass taken away is one step of the history.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "world/engine/MEngine.h"
#include "world/engine/ScanCodes.h"
#include "world/masses/SpielMassen_Macro.h"
#include "runtime/Random.h"
#include "world/scene/Palette.h"
#include "world/scene/SandkastenTasten.h"
#include "world/scene/Verlauf.h"

// The masses a mass table can hold (numbers 1 to 255).
constexpr int kMassenKapazitaet = 255;

// The brush's radius, in cells: at first as the masses pour, and its limits.
constexpr int kKleinsterGiessradius = 1;
constexpr int kGroessterGiessradius = 30;

class TSandkasten : public TMasseEngine {
public:
    TSandkasten(TCommunication& ACommunication, TRandom& Zufall);

    // Handles the frame's input (the pointer, undo and redo, new masses, removals, the brush, the
    // pause), shows the table's use (and the pause) in the HUD's second line, steps every mass in
    // ascending order of their numbers unless the flow stands (then draws them as they are), and
    // draws the cursor mark over them; returns 0.
    std::int32_t Step() override;

    // Masses in the table, the border included.
    int MassenInGebrauch() const;
    bool Angehalten() const { return Pause; }
    int Giessradius() const { return Radius; }
    // The palette's choice: 0 random, k the colour kPalette[k - 1].
    int Farbwahl() const { return Wahl; }

private:
    bool TabelleVoll() const;
    void Eingabe();
    // The typing position starts anew at the cursor when it moved or button 0 went down.
    void FolgeDemZeiger();
    void ZurueckUndVor();
    // Either of a modifier's two keys held for this frame's presses.
    bool Gehalten(std::uint8_t Links, std::uint8_t Rechts) const;
    // How often the command's keys (kSandkastenTasten) went down in this frame, their modifiers held.
    int Drueckt(TBefehl Befehl) const;
    bool NeuGedrueckt(std::uint8_t Knopf, std::uint8_t Druecke) const;
    void Giessen(std::optional<TPunkt> vorigerZeiger);
    // The palette: F2 chooses the next colour, Shift+F2 the one before, once a press.
    void WaehleMitTasten();
    void Waehle(int NeueWahl);
    // The chosen colour, where one is chosen, over the random one a new mass drew.
    void Faerbe(TGrundMasse& Masse) const;
    // The right button: the cells under the brush, along the cursor's path, leave their masses.
    void Radieren(std::optional<TPunkt> vorigerZeiger);
    // The user's mass that owns the cell under the point goes, if there is one.
    void EntferneUnter(TPunkt Punkt);
    // One typed character: a letter, the typewriter's space, or one of the keys typed as
    // characters ('[', ']').
    void Tippe(unsigned char Zeichen);
    void NeueZeile();
    void LasseZeichenFallen(unsigned char Zeichen, TPunkt Stelle);
    // Sets the brush (within its limits); a change is told to the user.
    void SetzeRadius(int NeuerRadius);
    // Tells the user that a pour or a letter was refused: the table is full.
    void MeldeVoll();
    // Frees the mass's cells and destroys it.
    void Entferne(TMasse& Masse);
    // The masses drawn as they stand, without a step.
    void ZeichneStillstand();
    void ZeichneZeiger();

    // What the sandbox holds now, for the history, and its return to a state it held.
    TStand Stand() const;
    void StelleHer(TStand Stand);
    // Notes the state before one of the user's actions.
    void Merke() { Verlauf.Merke(Stand()); }

    TRandom& Zufall;
    // The masses the user made, oldest first; the engine owns them.
    std::vector<TMasse*> Gesetzt;
    // The mass that is being poured while button 0 stays down, or null.
    TGrundMasse* Guss = nullptr;
    // The erasing stroke under way has taken a cell and so has its step in the history.
    bool RadierenGemerkt = false;
    int Wahl = kZufallsfarbe;
    // Where the cursor was in the previous frame (none before the first).
    std::optional<TPunkt> LetzterZeiger;
    // The typing position: the next letter's top-left, and where its row began.
    TPunkt Schreibstelle;
    TPunkt Zeilenanfang;
    TVerlauf Verlauf;
    std::array<std::uint8_t, 256> VorigeTasten{}; // the keys down in the previous frame
    bool ErstesBild = true; // no frame's input handled yet
    bool Pause = false;
    int AusstehendeSchritte = 0; // steps asked for by F6 while the flow stands, one a frame
    int Radius = kAnfangsGiessradius;
};
