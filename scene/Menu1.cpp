#include "scene/Menu1.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/Errors.h"

std::array<std::unique_ptr<TForm>, kGlyphCount> Schrift;

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

[[noreturn]] void RaiseGlyphFileError(const std::filesystem::path& file, const char* what, int error)
{
    throw EInOutError(file.string() + ": " + what, error);
}

} // namespace

void LoadGlyphs(const std::filesystem::path& file)
{
    std::unique_ptr<std::FILE, FileCloser> input(std::fopen(file.c_str(), "rb"));
    if (!input)
        RaiseGlyphFileError(file, std::strerror(errno), errno);
    for (auto& glyph : Schrift) {
        glyph = std::make_unique<TForm>();
        if (std::fread(glyph->data(), 1, glyph->size(), input.get()) != glyph->size()) {
            if (std::ferror(input.get()))
                RaiseGlyphFileError(file, std::strerror(errno), errno);
            RaiseGlyphFileError(file, "Lesen hinter dem Dateiende", EIO);
        }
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
    for (int i = 1; i <= 16; ++i) {
        const auto code = static_cast<unsigned char>(kTitleText[i - 1]);
        const std::unique_ptr<TForm>& glyph = Schrift[code];
        if (!glyph)
            throw Exception("Die Glyphen aus font.mtx sind nicht geladen");
        NeueMasse<TFormMatrixMasse>(Communication, Engine, 30 * i + 20, 100, *glyph, Zufall);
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
