#include "scene/Menu1.h"

#include <algorithm>
#include <cerrno>
#include <string>

#include "os/Os.h"
#include "runtime/Errors.h"

std::array<std::unique_ptr<TForm>, kGlyphCount> Schrift;

void LoadGlyphs(const std::filesystem::path& file)
{
    const std::vector<std::uint8_t> bytes = os::ReadRegularFile(file, kGlyphFileSize);
    auto next = bytes.begin();
    for (auto& glyph : Schrift) {
        glyph = std::make_unique<TForm>();
        if (static_cast<std::size_t>(bytes.end() - next) < glyph->size())
            throw EInOutError(os::DisplayName(file) + ": Lesen hinter dem Dateiende", EIO);
        std::copy_n(next, glyph->size(), glyph->begin());
        next += static_cast<std::ptrdiff_t>(glyph->size());
    }
}

void FreeGlyphs()
{
    for (auto& glyph : Schrift)
        glyph.reset();
}

THauptMenu::THauptMenu(TCommunication& ACommunication, TMasseEngine& AEngine, TRandom& Zufall)
    : TMasse(ACommunication, AEngine)
{
    NeueMasse<TRandMasse>(Communication, Engine);
    for (int i = 1; i <= kTitleLetterCount; ++i) {
        const auto code = static_cast<unsigned char>(kTitleText[i - 1]);
        const std::unique_ptr<TForm>& glyph = Schrift[code];
        if (!glyph)
            throw Exception("Die Glyphen aus font.mtx sind nicht geladen");
        NeueMasse<TFormMatrixMasse>(Communication, Engine, TitleLetterLeft(i), kTitleTop, *glyph, Zufall);
    }
}

std::int32_t THauptMenu::Step()
{
    return 0;
}

TMenu1::TMenu1(TCommunication& ACommunication, TRandom& Zufall) : TMasseEngine(ACommunication)
{
    NeueMasse<THauptMenu>(Communication, *this, Zufall);
}

std::int32_t TMenu1::Step()
{
    for (TMasse* masse : Massen)
        if (masse != nullptr)
            masse->Step();
    return 0;
}
