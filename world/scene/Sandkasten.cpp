#include "world/scene/Sandkasten.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "runtime/Errors.h"
#include "runtime/Windows1252.h"
#include "world/scene/Menu1.h"

namespace {

constexpr int kZeigerArm = 4; // the cursor mark's arms, in pixels beside its centre

// A character with a glyph to drop: no control character, no unassigned code.
bool Druckbar(unsigned char Zeichen)
{
    return Zeichen >= 0x20 && Zeichen != 0x7F && windows1252::ToUnicode(Zeichen).has_value();
}


// The brush's circles from one point to the next, half a radius apart (the first point had its
// circle the frame before); a cursor that stood still gets one circle where it stands.
template <class Kreis>
void Entlang(TPunkt von, TPunkt nach, int Radius, Kreis kreis)
{
    const int dx = nach.X - von.X;
    const int dy = nach.Y - von.Y;
    const int abstand = std::max(1, Radius / 2);
    const int schritte = std::max(1, (std::max(std::abs(dx), std::abs(dy)) + abstand - 1) / abstand);
    for (int schritt = 1; schritt <= schritte; ++schritt)
        kreis(TPunkt{von.X + dx * schritt / schritte, von.Y + dy * schritt / schritte});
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
    if (Pause)
        Communication.HudStatusText += "   Angehalten";
    Communication.PaletteChoice = Wahl;
    if (!Pause || AusstehendeSchritte > 0) {
        if (Pause)
            --AusstehendeSchritte;
        StepMasses();
    } else {
        ZeichneStillstand();
    }
    ZeichneZeiger();
    return 0;
}

// A button pressed since the previous frame starts something new (a stroke, a pick); a button
// that is only still down goes on with what it does. One already down when the sandbox opens
// starts something too, as it always has: recorded runs play the same.
bool TSandkasten::NeuGedrueckt(std::uint8_t Knopf, std::uint8_t Druecke) const
{
    return (Knopf & 0x80U) != 0 && (Druecke != 0 || ErstesBild);
}

void TSandkasten::Eingabe()
{
    const std::optional<TPunkt> vorigerZeiger = LetzterZeiger;
    FolgeDemZeiger();
    ZurueckUndVor();
    SetzeRadius(Radius + Communication.Wheel);
    WaehleMitTasten();
    Radieren(vorigerZeiger);
    if (NeuGedrueckt(Communication.MouseMiddleButton, Communication.MouseMiddleButtonPresses))
        EntferneUnter(TPunkt{Communication.MouseX, Communication.MouseY});
    Giessen(vorigerZeiger);
    for (const char zeichen : Communication.TypedText)
        Tippe(static_cast<unsigned char>(zeichen));
    for (int press = 0; press < Drueckt(TBefehl::NeueZeile); ++press)
        NeueZeile();
    // Every press counts, however many came within one frame.
    for (int press = 0; press < Drueckt(TBefehl::NimmNeueste) && !Gesetzt.empty(); ++press) {
        Merke();
        Entferne(*Gesetzt.back());
    }
    if (Drueckt(TBefehl::NimmAlle) != 0 && !Gesetzt.empty()) {
        Merke();
        while (!Gesetzt.empty())
            Entferne(*Gesetzt.back());
    }
    // Steps are asked for before the pause keys of the same frame are seen; each press of those
    // forgets the steps still due.
    if (Pause)
        AusstehendeSchritte += Drueckt(TBefehl::Schritt);
    for (int press = 0; press < Drueckt(TBefehl::Anhalten); ++press) {
        Pause = !Pause;
        AusstehendeSchritte = 0;
    }
    VorigeTasten = Communication.Keys;
    ErstesBild = false;
}

// A modifier counts for the keys pressed in this frame while it is down now or was down in the
// previous frame: released right after the other key, between two polls, it is up in this
// frame's record although the other key went down while it was held.
bool TSandkasten::Gehalten(std::uint8_t Links, std::uint8_t Rechts) const
{
    const auto unten = [](const std::array<std::uint8_t, 256>& tasten, std::uint8_t taste) { return tasten[taste] != 0; };
    return unten(Communication.Keys, Links) || unten(Communication.Keys, Rechts) || unten(VorigeTasten, Links) ||
           unten(VorigeTasten, Rechts);
}

int TSandkasten::Drueckt(TBefehl Befehl) const
{
    const bool alt = Gehalten(kScanLeftAlt, kScanRightAlt);
    const bool strg = Gehalten(kScanLeftCtrl, kScanRightCtrl);
    const bool umschalt = Gehalten(kScanLeftShift, kScanRightShift);
    int presses = 0;
    for (const TTastenBelegung& belegung : kSandkastenTasten) {
        if (belegung.Befehl == Befehl && ModifikatorenPassen(belegung.Mit, alt, strg, umschalt))
            presses += Communication.KeyPresses[belegung.Taste];
    }
    return presses;
}

void TSandkasten::FolgeDemZeiger()
{
    const TPunkt zeiger{Communication.MouseX, Communication.MouseY};
    const bool geklickt = NeuGedrueckt(Communication.MouseButton, Communication.MouseButtonPresses);
    if (zeiger != LetzterZeiger || geklickt)
        Schreibstelle = Zeilenanfang = zeiger;
    LetzterZeiger = zeiger;
}

// Takes back, then does again, once a press.
void TSandkasten::ZurueckUndVor()
{
    const int zurueck = Drueckt(TBefehl::Zurueck);
    const int vor = Drueckt(TBefehl::Vor);
    for (int press = 0; press < zurueck && Verlauf.KannZuruecknehmen(); ++press)
        StelleHer(Verlauf.NimmZurueck(Stand()));
    for (int press = 0; press < vor && Verlauf.KannWiederholen(); ++press)
        StelleHer(Verlauf.Wiederhole(Stand()));
}

// A press starts a new mass (a press on the palette's strip chooses a colour instead, and one with
// Alt held takes the mass under the cursor away); while the button stays down the new mass claims
// the cells around the cursor, all along the cursor's path since the frame before (vorigerZeiger,
// where that frame poured): a quick stroke is a line, not a row of dots.
void TSandkasten::Giessen(std::optional<TPunkt> vorigerZeiger)
{
    const bool knopfUnten = (Communication.MouseButton & 0x80U) != 0;
    const bool neuerStrich = NeuGedrueckt(Communication.MouseButton, Communication.MouseButtonPresses);
    const TPunkt zeiger{Communication.MouseX, Communication.MouseY};
    if (neuerStrich) {
        if (const std::optional<int> feld = FeldUnter(zeiger)) {
            Waehle(*feld);
        } else if (Gehalten(kScanLeftAlt, kScanRightAlt)) {
            EntferneUnter(zeiger);
        } else if (TabelleVoll()) {
            MeldeVoll();
        } else {
            Merke();
            Guss = &NeueMasse<TGrundMasse>(Communication, *this);
            Guss->WaehleFarbe(Zufall);
            Faerbe(*Guss);
            Gesetzt.push_back(Guss);
        }
    }
    if (!knopfUnten)
        Guss = nullptr;
    if (Guss != nullptr) {
        if (neuerStrich || !vorigerZeiger)
            Guss->Giesse(zeiger.X, zeiger.Y, Radius, Zufall);
        else
            Entlang(*vorigerZeiger, zeiger, Radius, [this](TPunkt p) { Guss->Giesse(p.X, p.Y, Radius, Zufall); });
    }
}

void TSandkasten::WaehleMitTasten()
{
    const int vor = Drueckt(TBefehl::FarbeVor);
    const int zurueck = Drueckt(TBefehl::FarbeZurueck);
    if (vor == 0 && zurueck == 0)
        return;
    Waehle((Wahl + vor + zurueck * (kFarbwahlen - 1)) % kFarbwahlen);
}

void TSandkasten::Waehle(int NeueWahl)
{
    Wahl = NeueWahl;
    const std::optional<TFarbe> farbe = Farbe(Wahl);
    Communication.Notice = std::string("Colour: ") + (farbe ? farbe->Name : "random");
}

void TSandkasten::Faerbe(TGrundMasse& Masse) const
{
    if (const std::optional<TFarbe> farbe = Farbe(Wahl)) {
        Masse.Rot = farbe->Rot;
        Masse.Gruen = farbe->Gruen;
        Masse.Blau = farbe->Blau;
    }
}

// The stroke's first cell taken makes its step in the history, so that a stroke over empty cells
// leaves none. Only the user's masses give up cells (the border stays); each keeps every other
// value but its count of cells, and one left with no cell at all is freed.
void TSandkasten::Radieren(std::optional<TPunkt> vorigerZeiger)
{
    const bool unten = (Communication.MouseRightButton & 0x80U) != 0;
    const bool neuerStrich = NeuGedrueckt(Communication.MouseRightButton, Communication.MouseRightButtonPresses);
    if (!unten)
        return;
    if (neuerStrich)
        RadierenGemerkt = false;

    // Walks the cells under the brush's circles; nimm says whether a cell of a user's mass there
    // goes on (false ends the walk).
    const TPunkt zeiger{Communication.MouseX, Communication.MouseY};
    const auto unterDemPfad = [&](auto nimm) {
        bool weiter = true;
        const auto kreis = [&](TPunkt mitte) {
            for (int y = std::max(0, mitte.Y - Radius); weiter && y <= std::min(kGridHeight - 1, mitte.Y + Radius); ++y) {
                for (int x = std::max(0, mitte.X - Radius); weiter && x <= std::min(kGridWidth - 1, mitte.X + Radius); ++x) {
                    const int dx = x - mitte.X;
                    const int dy = y - mitte.Y;
                    TZelle& zelle = Zellen[static_cast<std::size_t>(Index(x, y))];
                    const TMasse* besitzer = Massen[zelle.Besitzer];
                    if (dx * dx + dy * dy <= Radius * Radius && besitzer != nullptr && besitzer->Grundmasse() != nullptr)
                        weiter = nimm(zelle);
                }
            }
        };
        if (neuerStrich || !vorigerZeiger)
            kreis(zeiger);
        else
            Entlang(*vorigerZeiger, zeiger, Radius, kreis);
    };
    bool trifft = false;
    unterDemPfad([&trifft](TZelle&) { trifft = true; return false; });
    if (!trifft)
        return;
    if (!RadierenGemerkt)
        Merke();
    RadierenGemerkt = true;

    std::array<int, 256> genommen{};
    unterDemPfad([&genommen](TZelle& zelle) {
        ++genommen[zelle.Besitzer];
        zelle = TZelle{0, 0};
        return true;
    });
    for (int nummer = 1; nummer < 256; ++nummer) {
        if (genommen[static_cast<std::size_t>(nummer)] == 0)
            continue;
        TGrundMasse& masse = static_cast<TGrundMasse&>(*Massen[static_cast<std::size_t>(nummer)]);
        const int uebrig = int{masse.Zellenzahl} - genommen[static_cast<std::size_t>(nummer)];
        masse.Zellenzahl = static_cast<std::uint16_t>(std::max(0, uebrig));
        bool hatZellen = false;
        const TBereich& b = masse.Bereich;
        for (int y = std::max(0, b.Top); y <= std::min(kGridHeight - 1, b.Bottom) && !hatZellen; ++y)
            for (int x = std::max(0, b.Left); x <= std::min(kGridWidth - 1, b.Right) && !hatZellen; ++x)
                hatZellen = Zellen[static_cast<std::size_t>(Index(x, y))].Besitzer == nummer;
        if (!hatZellen)
            Entferne(masse);
    }
}

void TSandkasten::EntferneUnter(TPunkt Punkt)
{
    if (Punkt.X < 0 || Punkt.X >= kGridWidth || Punkt.Y < 0 || Punkt.Y >= kGridHeight)
        return;
    TMasse* masse = Massen[Zellen[static_cast<std::size_t>(Index(Punkt.X, Punkt.Y))].Besitzer];
    if (masse == nullptr || masse->Grundmasse() == nullptr)
        return;
    Merke();
    Entferne(*masse);
}

// A letter that would reach the right border starts a new row, unless it is its row's first: a
// row begun that far right keeps its one letter. A space moves on as a letter would and drops
// nothing; '[' and ']' are keys, not letters.
void TSandkasten::Tippe(unsigned char Zeichen)
{
    switch (Zeichen) {
    case '[':
        SetzeRadius(Radius - 1);
        return;
    case ']':
        SetzeRadius(Radius + 1);
        return;
    default:
        break;
    }
    if (!Druckbar(Zeichen))
        return;
    if (Zeichen != ' ' && TabelleVoll()) {
        MeldeVoll();
        return;
    }
    if (Schreibstelle != Zeilenanfang && Schreibstelle.X + kTitelBuchstabenAbstand > kGridWidth - 1)
        NeueZeile();
    if (Zeichen != ' ') {
        Merke();
        LasseZeichenFallen(Zeichen, Schreibstelle);
    }
    Schreibstelle.X += kTitelBuchstabenAbstand;
}

void TSandkasten::NeueZeile()
{
    // Rows below the picture drop letters that claim no cell; the row stops growing there.
    Zeilenanfang.Y = std::min(Zeilenanfang.Y + kTitelZeilenAbstand, kGridHeight);
    Schreibstelle = Zeilenanfang;
}

void TSandkasten::LasseZeichenFallen(unsigned char Zeichen, TPunkt Stelle)
{
    const std::unique_ptr<TForm>& glyph = Schrift[Zeichen];
    if (!glyph)
        throw Exception("Die Glyphen aus font.mtx sind nicht geladen");
    TFormMatrixMasse& buchstabe = NeueMasse<TFormMatrixMasse>(Communication, *this, Stelle.X, Stelle.Y, *glyph, Zufall);
    Faerbe(buchstabe);
    Gesetzt.push_back(&buchstabe);
}

void TSandkasten::SetzeRadius(int NeuerRadius)
{
    const int vorher = Radius;
    Radius = std::clamp(NeuerRadius, kKleinsterGiessradius, kGroessterGiessradius);
    if (Radius != vorher)
        Communication.Notice = "Brush size: " + std::to_string(Radius);
}

void TSandkasten::MeldeVoll()
{
    Communication.Notice = "The mass table is full (" + std::to_string(kMassenKapazitaet) +
                           "): Backspace or Delete makes room";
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

TStand TSandkasten::Stand() const
{
    TStand stand{std::make_unique<TZellen>(Zellen), {}, Schreibstelle, Zeilenanfang};
    stand.Massen.reserve(Gesetzt.size());
    for (const TMasse* masse : Gesetzt) {
        const TGrundMasse& m = *masse->Grundmasse(); // the user makes soft masses only
        stand.Massen.push_back(TMassenStand{m.Nummer, m.Formmatrix(), m.Bereich, m.Werte()});
    }
    return stand;
}

// The user's masses are made anew with the numbers and values they had; a letter is cut from its
// shape off the grid, so that it claims no cell and its colour, drawn from a generator of its own,
// takes nothing from the sandbox's.
void TSandkasten::StelleHer(TStand Stand)
{
    Guss = nullptr;
    RadierenGemerkt = false; // an erasing stroke held on after an undo is a new step
    while (!Gesetzt.empty()) {
        delete Gesetzt.back();
        Gesetzt.pop_back();
    }
    Zellen = *Stand.Zellen;
    TRandom ohneFolgen;
    for (const TMassenStand& s : Stand.Massen) {
        TGrundMasse& m = s.Form != nullptr
                             ? NeueMasse<TFormMatrixMasse>(Communication, *this, kGridWidth, 0, *s.Form, ohneFolgen)
                             : NeueMasse<TGrundMasse>(Communication, *this);
        Massen[m.Nummer] = nullptr; // the number it had is free: every mass made so far has its own
        m.Nummer = s.Nummer;
        Massen[m.Nummer] = &m;
        m.Bereich = s.Bereich;
        m.Werte() = s.Werte;
        Gesetzt.push_back(&m);
    }
    Schreibstelle = Stand.Schreibstelle;
    Zeilenanfang = Stand.Zeilenanfang;
}

void TSandkasten::ZeichneStillstand()
{
    for (TMasse* masse : Massen)
        if (masse != nullptr && masse->Grundmasse() == nullptr)
            masse->Step(); // the border, which only draws
    for (int y = 0; y < kGridHeight; ++y) {
        for (int x = 0; x < kGridWidth; ++x) {
            const TMasse* masse = Massen[Zellen[static_cast<std::size_t>(Index(x, y))].Besitzer];
            if (masse != nullptr && masse->Grundmasse() != nullptr)
                ZeichneZelle(*masse->Grundmasse(), x, y, Communication.SurfacePointer, Communication.Pitch);
        }
    }
}

// Inverts the pixels of a small cross at the cursor and of the rim of the brush's circle around
// it, each once, so that the mark shows over any colour.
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
    const auto imKreis = [this](int dx, int dy) { return dx * dx + dy * dy <= Radius * Radius; };
    const auto amRand = [&imKreis](int dx, int dy) {
        return imKreis(dx, dy) &&
               (!imKreis(dx - 1, dy) || !imKreis(dx + 1, dy) || !imKreis(dx, dy - 1) || !imKreis(dx, dy + 1));
    };
    const auto imKreuz = [](int dx, int dy) {
        return (dy == 0 && std::abs(dx) <= kZeigerArm) || (dx == 0 && std::abs(dy) <= kZeigerArm);
    };
    const int weite = std::max(Radius, kZeigerArm);
    for (int dy = -weite; dy <= weite; ++dy)
        for (int dx = -weite; dx <= weite; ++dx)
            if (imKreuz(dx, dy) || amRand(dx, dy))
                invertiere(Communication.MouseX + dx, Communication.MouseY + dy);
}
