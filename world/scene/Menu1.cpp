/*
 * Loads the glyph shapes and builds the title scene from them: a border, then one shape mass per
 * letter. LadeSchrift must run before a TMenu1 is made, and GibSchriftFrei only after its masses
 * are gone, since each letter keeps a reference to its glyph.
 */
#include "world/scene/Menu1.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#include "os/Os.h"
#include "runtime/Errors.h"

std::array<std::unique_ptr<TForm>, kZeichenAnzahl> Schrift;

// Replaces the glyphs one by one, so a reload also frees shapes that living masses may refer to.
// If the file ends early, the glyphs before the break stay loaded.
void LadeSchrift(const std::filesystem::path& file)
{
    const std::vector<std::uint8_t> bytes = os::ReadRegularFile(file, kGlyphFileSize);
    auto next = bytes.begin();
    for (auto& glyph : Schrift) {
        glyph = std::make_unique<TForm>();
        // Tested before the copy: with 3600 bytes per glyph, a file of 7300 fills two and throws
        // at the third.
        if (static_cast<std::size_t>(bytes.end() - next) < glyph->size())
            throw EInOutError(os::DisplayName(file) + ": Lesen hinter dem Dateiende", EIO);
        std::copy_n(next, glyph->size(), glyph->begin());
        next += static_cast<std::ptrdiff_t>(glyph->size());
    }
}

void GibSchriftFrei()
{
    for (auto& glyph : Schrift)
        glyph.reset();
}

// Returns an empty string when the text can be spelled, otherwise the first problem found.
std::string TitelTextProblem(std::string_view Text)
{
    for (std::size_t at = 0; at < Text.size(); ++at) {
        // Unsigned, so that a byte such as 0xE4 counts as 228 and not as a negative value below
        // 0x20.
        const auto code = static_cast<unsigned char>(Text[at]);
        if ((code < 0x20 && Text[at] != kTitelZeilenumbruch) || code == 0x7F) {
            char name[16];
            std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(code));
            return "character " + std::to_string(at + 1) + " (" + name +
                   ") is a control character; a newline is the only one the title takes";
        }
    }
    const std::vector<TTitelPlatz> places = TitleLetterPlaces(Text);
    const std::string letters = std::to_string(places.size()) + " letters";
    if (places.size() > static_cast<std::size_t>(kTitelHoechstBuchstabenInTabelle))
        return letters + " are more than the mass table takes (" + std::to_string(kTitelHoechstBuchstabenInTabelle) + ")";
    // Rows count from 0, so a last letter in row kTitelZeilen is already one row too far.
    if (!places.empty() && places.back().Row >= kTitelZeilen)
        return letters + " do not fit inside the border (" + std::to_string(kTitelZeilen) + " rows of " +
               std::to_string(kTitelBuchstabenJeZeile) + ", " + std::to_string(kTitelHoechstBuchstaben) +
               " letters): they take " + std::to_string(places.back().Row + 1) + " rows";
    return {};
}

THauptMenu::THauptMenu(TCommunication& ACommunication, TMasseEngine& AEngine, TRandom& Zufall, std::string_view Text)
    : TMasse(ACommunication, AEngine)
{
    NeueMasse<TRandMasse>(Communication, Engine);
    const std::vector<TTitelPlatz> places = TitleLetterPlaces(Text);
    auto place = places.begin();
    for (const char zeichen : Text) {
        // A newline has no place of its own, so the iterator must not advance: in "AB", newline,
        // "C", the C takes the third place.
        if (zeichen == kTitelZeilenumbruch)
            continue;
        const std::unique_ptr<TForm>& glyph = Schrift[static_cast<unsigned char>(zeichen)];
        if (!glyph)
            throw Exception("Die Glyphen aus font.mtx sind nicht geladen");
        NeueMasse<TFormMatrixMasse>(Communication, Engine, place->Left, place->Top, *glyph, Zufall);
        ++place;
    }
}

std::int32_t THauptMenu::Step()
{
    return 0;
}

TMenu1::TMenu1(TCommunication& ACommunication, TRandom& Zufall, std::string_view Text)
    : TMasseEngine(ACommunication)
{
    // Checked before any mass is made, so a refused text leaves the grid untouched.
    if (const std::string problem = TitelTextProblem(Text); !problem.empty())
        throw Exception("the title cannot spell the text: " + problem);
    NeueMasse<THauptMenu>(Communication, *this, Zufall, Text);
}

std::int32_t TMenu1::Step()
{
    StepMasses();
    return 0;
}
