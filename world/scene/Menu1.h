#pragma once
// The title scene: the glyph table read from font.mtx, and the engine whose masses spell
// "Das ist ein Test" (or a text of the user's) inside a border.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "world/engine/MEngine.h"
#include "world/masses/SpielMassen_Macro.h"
#include "runtime/Random.h"
#include "world/scene/TitelLayout.h"

constexpr std::size_t kZeichenAnzahl = 256;
constexpr std::size_t kGlyphFileSize = kZeichenAnzahl * sizeof(TForm); // 921,600 bytes

// The glyph matrices by character code; filled by LadeSchrift, emptied by GibSchriftFrei.
extern std::array<std::unique_ptr<TForm>, kZeichenAnzahl> Schrift;

// Reads the 256 records of the glyph file (from the current directory by default). Raises
// EInOutError when it cannot be opened or holds fewer than 256 whole records; bytes after the
// last record are ignored.
void LadeSchrift(const std::filesystem::path& file);
void GibSchriftFrei();

constexpr std::uint32_t kTitelfarbe = 10714; // red 10, green 14, blue 26 of 31

// Letters the mass table takes beside the title mass and the border.
constexpr int kTitelHoechstBuchstabenInTabelle = 255 - 2;

// Why a text (Windows-1252, one byte a letter, a newline starting a new row) cannot be spelt by the
// title: a control character other than the newline, more letters than the mass table takes, or
// more rows than fit inside the border. Empty when it can.
std::string TitelTextProblem(std::string_view Text);

// A mass that does its work in its constructor: the border, then one letter mass per character of
// Text, laid out as TitelLayout.h says.
class THauptMenu : public TMasse {
public:
    THauptMenu(TCommunication& ACommunication, TMasseEngine& AEngine, TRandom& Zufall, std::string_view Text);
    std::int32_t Step() override;
    const char* KindName() const override { return "THauptMenu"; }
};

// The scene: each frame steps every mass in ascending order of their numbers, over the picture
// that the shell has filled with kTitelfarbe (when ClearSurface is set) and locked.
class TMenu1 : public TMasseEngine {
public:
    // Raises Exception, before any mass is made, for a text the title cannot spell.
    TMenu1(TCommunication& ACommunication, TRandom& Zufall, std::string_view Text = kTitelText);
    std::int32_t Step() override;
};
