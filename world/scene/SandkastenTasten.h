#pragma once
// The sandbox's keys, in one table: the scene counts their presses through it, the web page takes
// its list of the Ctrl shortcuts it leaves to the program from it, and the tests hold the help on
// screen, --help, the manual page and the README to its names. A key that types a character
// ('[', ']', the letters, Space) is typed text, not a binding here.

#include <cstdint>

#include "world/engine/ScanCodes.h"

enum class TBefehl : std::uint8_t {
    NeueZeile,      // the typewriter's next row
    NimmNeueste,    // the newest mass goes
    NimmAlle,       // every mass the user made goes
    Zurueck,        // undo
    Vor,            // redo
    Anhalten,       // stops the flow, or starts it again
    Schritt,        // one step while the flow stands
    FarbeVor,       // the palette's next colour
    FarbeZurueck,   // the palette's colour before
};

// What a binding asks of the modifiers, held for this frame's presses (TSandkasten::Gehalten).
enum class TMit : std::uint8_t {
    Egal,               // whatever is held
    OhneAlt,            // Alt not held: Alt+Enter is the window's own key
    OhneUmschalt,       // Shift not held
    Umschalt,           // Shift held
    Strg,               // Ctrl held, Shift or not
    StrgOhneUmschalt,   // Ctrl held, Shift not
    StrgUmschalt,       // Ctrl and Shift held
};

// Whether the modifiers held (for this frame's presses) are what the binding asks for.
constexpr bool ModifikatorenPassen(TMit Mit, bool Alt, bool Strg, bool Umschalt)
{
    switch (Mit) {
    case TMit::Egal: return true;
    case TMit::OhneAlt: return !Alt;
    case TMit::OhneUmschalt: return !Umschalt;
    case TMit::Umschalt: return Umschalt;
    case TMit::Strg: return Strg;
    case TMit::StrgOhneUmschalt: return Strg && !Umschalt;
    case TMit::StrgUmschalt: return Strg && Umschalt;
    }
    return false;
}

struct TTastenBelegung {
    TBefehl Befehl;
    std::uint8_t Taste;  // its scan code
    TMit Mit;
    const char* Name;    // as the help, the manual page and the README name it
};

inline constexpr TTastenBelegung kSandkastenTasten[] = {
    {TBefehl::NeueZeile, kScanEnter, TMit::OhneAlt, "Enter"},
    {TBefehl::NeueZeile, kScanKeypadEnter, TMit::OhneAlt, "Enter"},
    {TBefehl::NimmNeueste, kScanBackspace, TMit::Egal, "Backspace"},
    {TBefehl::NimmAlle, kScanDelete, TMit::Egal, "Delete"},
    {TBefehl::Zurueck, kScanZ, TMit::StrgOhneUmschalt, "Ctrl+Z"},
    {TBefehl::Vor, kScanY, TMit::Strg, "Ctrl+Y"},
    {TBefehl::Vor, kScanZ, TMit::StrgUmschalt, "Ctrl+Shift+Z"},
    {TBefehl::Anhalten, kScanPause, TMit::Egal, "Pause"},
    {TBefehl::Anhalten, kScanF5, TMit::Egal, "F5"},
    {TBefehl::Schritt, kScanF6, TMit::Egal, "F6"},
    {TBefehl::FarbeVor, kScanF2, TMit::OhneUmschalt, "F2"},
    {TBefehl::FarbeZurueck, kScanF2, TMit::Umschalt, "Shift+F2"},
};
