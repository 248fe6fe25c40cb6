#include "scene/Sandkasten.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "runtime/Errors.h"
#include "runtime/Windows1252.h"
#include "scene/Menu1.h"

namespace {

constexpr int kZeigerArm = 4; // the cursor mark's arms, in pixels beside its centre

// A character with a glyph to drop: no control character, no unassigned code.
bool Druckbar(unsigned char Zeichen)
{
    return Zeichen >= 0x20 && Zeichen != 0x7F && windows1252::ToUnicode(Zeichen).has_value();
}

} // namespace

TSandkasten::TSandkasten(TCommunication& ACommunication, TRandom& AZufall)
    : TMasseEngine(ACommunication), Zufall(AZufall)
{
    NeueMasse<TRandMasse>(Communication, *this);
}

int TSandkasten::MassenInGebrauch() const
{
    return static_cast<int>(std::count_if(Massen.begin(), Massen.end(), [](const TMasse* m) { return m != nullptr; }));
}

bool TSandkasten::TabelleVoll() const
{
    return MassenInGebrauch() >= kMassenKapazitaet;
}

std::int32_t TSandkasten::Step()
{
    Eingabe();
    Communication.HudStatusText =
        "   Massen: " + std::to_string(MassenInGebrauch()) + "/" + std::to_string(kMassenKapazitaet);
    StepMasses();
    ZeichneZeiger();
    return 0;
}

void TSandkasten::Eingabe()
{
    Giessen();
    for (const char zeichen : Communication.TypedText)
        LasseZeichenFallen(static_cast<unsigned char>(zeichen));
    // Every press counts, however many came within one frame.
    for (int press = 0; press < Communication.KeyPresses[kScanBackspace] && !Gesetzt.empty(); ++press)
        Entferne(*Gesetzt.back());
    if (Communication.KeyPresses[kScanDelete] != 0) {
        while (!Gesetzt.empty())
            Entferne(*Gesetzt.back());
    }
}

// A press starts a new mass; while the button stays down it claims the cells around the cursor.
void TSandkasten::Giessen()
{
    const bool knopfUnten = (Communication.MouseButton & 0x80U) != 0;
    if (knopfUnten && !KnopfWarUnten && !TabelleVoll()) {
        Guss = &NeueMasse<TGrundMasse>(Communication, *this);
        Guss->WaehleFarbe(Zufall);
        Gesetzt.push_back(Guss);
    }
    if (!knopfUnten)
        Guss = nullptr;
    if (Guss != nullptr)
        Guss->Giesse(Communication.MouseX, Communication.MouseY, Zufall);
    KnopfWarUnten = knopfUnten;
}

void TSandkasten::LasseZeichenFallen(unsigned char Zeichen)
{
    if (!Druckbar(Zeichen) || TabelleVoll())
        return;
    const std::unique_ptr<TForm>& glyph = Schrift[Zeichen];
    if (!glyph)
        throw Exception("Die Glyphen aus font.mtx sind nicht geladen");
    Gesetzt.push_back(&NeueMasse<TFormMatrixMasse>(Communication, *this, Communication.MouseX, Communication.MouseY,
                                                   *glyph, Zufall));
}

void TSandkasten::Entferne(TMasse& Masse)
{
    if (&Masse == Guss)
        Guss = nullptr;
    std::erase(Gesetzt, &Masse);
    for (TZelle& zelle : Zellen)
        if (zelle.Besitzer == Masse.Nummer)
            zelle = TZelle{0, 0};
    delete &Masse; // its destructor empties the table entry
}

// Inverts the pixels of a small cross at the cursor, so it shows over any colour.
void TSandkasten::ZeichneZeiger()
{
    auto invertiere = [this](int x, int y) {
        if (x < 0 || x >= kGridWidth || y < 0 || y >= kGridHeight)
            return;
        std::uint8_t* adresse = Communication.SurfacePointer + static_cast<std::ptrdiff_t>(y) * Communication.Pitch + 2 * x;
        std::uint16_t pixel = 0;
        std::memcpy(&pixel, adresse, sizeof pixel);
        pixel ^= 0x7FFFU;
        std::memcpy(adresse, &pixel, sizeof pixel);
    };
    const int x = Communication.MouseX;
    const int y = Communication.MouseY;
    invertiere(x, y);
    for (int k = 1; k <= kZeigerArm; ++k) {
        invertiere(x - k, y);
        invertiere(x + k, y);
        invertiere(x, y - k);
        invertiere(x, y + k);
    }
}
