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

std::string TitleTextProblem(std::string_view Text)
{
    const std::string letters = std::to_string(Text.size()) + " letters";
    if (Text.size() > static_cast<std::size_t>(kTitleMaxLettersInTable))
        return letters + " are more than the mass table takes (" + std::to_string(kTitleMaxLettersInTable) + ")";
    if (Text.size() > static_cast<std::size_t>(kTitleMaxLetters))
        return letters + " do not fit inside the border (" + std::to_string(kTitleRows) + " rows of " +
               std::to_string(kTitleLettersPerRow) + ", " + std::to_string(kTitleMaxLetters) + " letters)";
    return {};
}

THauptMenu::THauptMenu(TCommunication& ACommunication, TMasseEngine& AEngine, TRandom& Zufall, std::string_view Text)
    : TMasse(ACommunication, AEngine)
{
    NeueMasse<TRandMasse>(Communication, Engine);
    for (std::size_t i = 1; i <= Text.size(); ++i) {
        const auto code = static_cast<unsigned char>(Text[i - 1]);
        const std::unique_ptr<TForm>& glyph = Schrift[code];
        if (!glyph)
            throw Exception("Die Glyphen aus font.mtx sind nicht geladen");
        const auto number = static_cast<int>(i);
        NeueMasse<TFormMatrixMasse>(Communication, Engine, TitleLetterLeft(number), TitleLetterTop(number), *glyph,
                                    Zufall);
    }
}

std::int32_t THauptMenu::Step()
{
    return 0;
}

TMenu1::TMenu1(TCommunication& ACommunication, TRandom& Zufall, std::string_view Text)
    : TMasseEngine(ACommunication)
{
    if (const std::string problem = TitleTextProblem(Text); !problem.empty())
        throw Exception("the title cannot spell the text: " + problem);
    NeueMasse<THauptMenu>(Communication, *this, Zufall, Text);
}

std::int32_t TMenu1::Step()
{
    StepMasses();
    return 0;
}
