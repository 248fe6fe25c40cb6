// The step of the soft masses: two passes over the box, first down the columns and then along the
// rows. In each line the runs of the mass's cells exchange height, their ends grow, shrink or give
// way, the remainder is shared out, and (in the row pass) every kept cell is drawn.

#include "masses/MassenSchritt.h"

#include <algorithm>
#include <climits>

#include "diagnostics/UnsichtbareFehler.h"
#include "runtime/Checked.h"

namespace {

// A shift count of 0 would move a cell's whole height each way and wrap; it is taken as 1, the
// largest flow that still fits. Counts from 16 up move nothing, so they are capped at 16 (a shift
// of 32 or more is not defined for the machine). Equal counts keep every sweep result within 16
// bits; unequal ones can lift an end above it (see the sweep).
unsigned WirksameVerschiebung(std::uint8_t count)
{
    if (count == 0)
        return 1;
    return count > 16 ? 16U : count;
}

std::int32_t NachInt32(std::int64_t value)
{
    if (value < INT32_MIN || value > INT32_MAX) [[unlikely]]
        RaiseIntOverflow();
    return static_cast<std::int32_t>(value);
}

} // namespace

TMassenSchritt::TMassenSchritt(TGrundMasse& masse)
    : masse_(masse), form_(masse.Formmatrix()), zellen_(masse.Engine.Zellen.data()), nummer_(masse.Nummer), box_(masse.Bereich),
      vorrat_(masse.Vorrat),
      besuchsanteil_(masse.Zellenzahl != 0 ? masse.Vorrat / masse.Zellenzahl : 0),
      pinsel_(masse.Rot, masse.Gruen, masse.Blau),
      adresse_(masse.Communication.SurfacePointer), pitch_(masse.Communication.Pitch),
      oben_(WirksameVerschiebung(masse.FlussOben)), unten_(WirksameVerschiebung(masse.FlussUnten)),
      links_(WirksameVerschiebung(masse.FlussLinks)), rechts_(WirksameVerschiebung(masse.FlussRechts))
{
}

void TMassenSchritt::Ausfuehren()
{
    // A box empty in either direction leaves no line a cell to scan, so neither pass walks its
    // lines, whatever the other direction's bounds (which could lie anywhere in 32 bits).
    if (box_.Left <= box_.Right && box_.Top <= box_.Bottom) {
        // The scan and the sweep stay inside the box; a box off the grid is a range error.
        CheckIndex(box_.Left, 0, kGridWidth - 1);
        CheckIndex(box_.Right, 0, kGridWidth - 1);
        CheckIndex(box_.Top, 0, kGridHeight - 1);
        CheckIndex(box_.Bottom, 0, kGridHeight - 1);
        for (int x = box_.Left; x <= box_.Right; ++x)
            Spalte(x);
        for (int y = box_.Top; y <= box_.Bottom; ++y)
            Zeile(y);
    }
    masse_.Bereich = neueBox_;
    masse_.Zellenzahl = static_cast<std::uint16_t>(besuche_);
}

void TMassenSchritt::Spalte(int x)
{
    if (form_ != nullptr)
        Linie<Pass::Columns, Auszahlung::NachForm>(x);
    else
        Linie<Pass::Columns, Auszahlung::Gleichmaessig>(x);
}

void TMassenSchritt::Zeile(int y)
{
    if (form_ != nullptr)
        Linie<Pass::Rows, Auszahlung::NachForm>(y);
    else
        Linie<Pass::Rows, Auszahlung::Gleichmaessig>(y);
}

// Where the cell at index i of line `linie` lies in the grid's array: row i of a column, or
// column i of a row. Unchecked: for the scan and the sweep, which never leave the box.
template <TMassenSchritt::Pass P>
int TMassenSchritt::Ort(int linie, int i)
{
    return P == Pass::Columns ? TMasseEngine::Index(linie, i) : TMasseEngine::Index(i, linie);
}

// A neighbour beyond a run's end: checked, since it may lie off the grid.
template <TMassenSchritt::Pass P>
int TMassenSchritt::NachbarOrt(int linie, int i)
{
    return P == Pass::Columns ? TMasseEngine::Index(linie, CheckIndex(i, 0, kGridHeight - 1))
                              : TMasseEngine::Index(CheckIndex(i, 0, kGridWidth - 1), linie);
}

template <TMassenSchritt::Pass P, TMassenSchritt::Auszahlung Art>
void TMassenSchritt::Linie(int linie)
{
    const int anfang = P == Pass::Columns ? box_.Top : box_.Left;
    const int ende = P == Pass::Columns ? box_.Bottom : box_.Right;
    int start = anfang;
    while (start <= ende) {
        int kopf = start;
        while (kopf <= ende && zellen_[Ort<P>(linie, kopf)].Besitzer != nummer_)
            ++kopf;
        if (kopf > ende)
            return;
        Run run{kopf, Schwemme<P>(linie, kopf, ende)};
        if (run.Kopf == run.Schwanz) {
            EinzelzelleAufloesen(Ort<P>(linie, run.Kopf));
        } else {
            std::int32_t topf = Enden<P>(linie, run);
            Box<P>(run);
            Auszahlen<P, Art>(linie, run, topf);
            Zaehlen(run);
        }
        start = run.Schwanz + 1;
    }
}

// One forward walk from the head: every cell passes height >> shift-after to its successor and
// height >> shift-before to its predecessor in the run, all taken from the heights before the
// walk. Carrying the current cell's old height, what its predecessor passed on and what its
// successor passes back, each cell is read and written once. The walk ends at the last cell of
// the run that lies in the range: returns the tail.
//
// An inner cell gives both ways and takes from both sides, which keeps it within 16 bits for any
// two shift counts. An end takes from one side and gives only the other way: where the two counts
// differ, it can end above 65535, a range error like one in the pay-out. So only the ends are
// checked, once per run.
template <TMassenSchritt::Pass P>
int TMassenSchritt::Schwemme(int linie, int kopf, int ende)
{
    constexpr int kSchritt = P == Pass::Columns ? kGridWidth : 1;
    const unsigned vor = P == Pass::Columns ? oben_ : links_;
    const unsigned nach = P == Pass::Columns ? unten_ : rechts_;
    TZelle* zelle = zellen_ + Ort<P>(linie, kopf);
    const int letzte = (ende - kopf) * kSchritt; // the offset of the range's last cell
    auto endeSpeichern = [](TZelle& ende_, unsigned neu) {
        if (neu > 0xFFFF) [[unlikely]]
            RaiseRangeError();
        ende_.Hoehe = static_cast<std::uint16_t>(neu);
    };

    if (letzte == 0 || zelle[kSchritt].Besitzer != nummer_)
        return kopf; // a lone cell: nothing flows
    unsigned alt = zelle[0].Hoehe; // the current cell's height before the walk
    unsigned rueckfluss = zelle[kSchritt].Hoehe >> vor;
    endeSpeichern(zelle[0], alt - (alt >> nach) + rueckfluss);
    unsigned zufluss = alt >> nach;
    alt = zelle[kSchritt].Hoehe;
    int i = kSchritt;
    for (; i < letzte && zelle[i + kSchritt].Besitzer == nummer_; i += kSchritt) {
        const unsigned naechsteAlt = zelle[i + kSchritt].Hoehe;
        const unsigned naechsterRueckfluss = naechsteAlt >> vor;
        const unsigned abfluss = alt >> nach;
        zelle[i].Hoehe = static_cast<std::uint16_t>(alt + zufluss - rueckfluss - abfluss + naechsterRueckfluss);
        zufluss = abfluss;
        rueckfluss = naechsterRueckfluss;
        alt = naechsteAlt;
    }
    endeSpeichern(zelle[i], alt + zufluss - rueckfluss);
    return kopf + i / kSchritt;
}

// A cell with no neighbour of its own along the line dissolves into the reservoir.
void TMassenSchritt::EinzelzelleAufloesen(int ort)
{
    const std::uint16_t hoehe = zellen_[ort].Hoehe;
    zellen_[ort] = TZelle{0, 0};
    vorrat_ = CheckedAdd(vorrat_, hoehe);
}


// The end rules: a low end is given up, a high end beside a free cell claims it, an end beside
// a higher cell of anyone else gives way; otherwise the end's outflow goes to the run's pool.
// Returns the pool.
template <TMassenSchritt::Pass P>
std::int32_t TMassenSchritt::Enden(int linie, Run& run)
{
    const unsigned vor = P == Pass::Columns ? oben_ : links_;
    const unsigned nach = P == Pass::Columns ? unten_ : rechts_;
    const std::uint16_t wachsen = masse_.Wachsschwelle;
    const std::uint16_t sterben = masse_.Sterbeschwelle;

    const int kopf = Ort<P>(linie, run.Kopf);
    const int schwanz = Ort<P>(linie, run.Schwanz);
    const std::uint16_t hKopf = zellen_[kopf].Hoehe;
    const std::uint16_t hSchwanz = zellen_[schwanz].Hoehe;
    const auto qKopf = static_cast<std::uint16_t>(hKopf >> vor);
    const auto qSchwanz = static_cast<std::uint16_t>(hSchwanz >> nach);
    const bool zweiZellen = run.Schwanz - run.Kopf == 1;
    // Keeps a two-cell run whose head went from losing its tail too in the same pass.
    bool schutz = false;
    std::int32_t topf = 0;

    if (hKopf < sterben) {
        Freigeben(kopf, hKopf, topf);
        ++run.Kopf;
        schutz = zweiZellen;
    } else if (const int davor = NachbarOrt<P>(linie, run.Kopf - 1); zellen_[davor].Besitzer == 0) {
        zellen_[kopf].Hoehe = static_cast<std::uint16_t>(hKopf - qKopf);
        if (hKopf > wachsen) {
            Beanspruchen(davor, qKopf);
            --run.Kopf;
        } else {
            topf += qKopf;
        }
    } else if (zellen_[davor].Hoehe > hKopf) {
        Freigeben(kopf, hKopf, topf);
        ++run.Kopf;
        schutz = zweiZellen;
    } else {
        zellen_[kopf].Hoehe = static_cast<std::uint16_t>(hKopf - qKopf);
        topf += qKopf;
    }

    if (!schutz && hSchwanz < sterben) {
        Freigeben(schwanz, hSchwanz, topf);
        --run.Schwanz;
    } else if (const int danach = NachbarOrt<P>(linie, run.Schwanz + 1); zellen_[danach].Besitzer == 0) {
        zellen_[schwanz].Hoehe = static_cast<std::uint16_t>(hSchwanz - qSchwanz);
        if (hSchwanz > wachsen) {
            Beanspruchen(danach, qSchwanz);
            ++run.Schwanz;
        } else {
            topf += qSchwanz;
        }
    } else if (!schutz && zellen_[danach].Hoehe > hSchwanz) {
        Freigeben(schwanz, hSchwanz, topf);
        --run.Schwanz;
    } else {
        zellen_[schwanz].Hoehe = static_cast<std::uint16_t>(hSchwanz - qSchwanz);
        topf += qSchwanz;
    }
    return topf;
}

// An end cell given up: free, at height 0, its height into the run's pool.
void TMassenSchritt::Freigeben(int ort, std::uint16_t hoehe, std::int32_t& topf)
{
    zellen_[ort] = TZelle{0, 0};
    topf += hoehe;
}

// A free cell claimed by an end, starting with the end's outflow.
void TMassenSchritt::Beanspruchen(int ort, std::uint16_t hoehe)
{
    zellen_[ort] = TZelle{nummer_, hoehe};
}

template <TMassenSchritt::Pass P>
void TMassenSchritt::Box(const Run& run)
{
    if (P == Pass::Columns) {
        neueBox_.Top = std::min(neueBox_.Top, run.Kopf);
        neueBox_.Bottom = std::max(neueBox_.Bottom, run.Schwanz);
    } else {
        neueBox_.Left = std::min(neueBox_.Left, run.Kopf);
        neueBox_.Right = std::max(neueBox_.Right, run.Schwanz);
    }
}

template <TMassenSchritt::Pass P, TMassenSchritt::Auszahlung Art>
void TMassenSchritt::Auszahlen(int linie, const Run& run, std::int32_t topf)
{
    const std::int32_t anzahl = run.Schwanz - run.Kopf + 1;
    Strecke strecke{Ort<P>(linie, run.Kopf), nullptr, kGridWidth - 2, vorrat_};
    if constexpr (P == Pass::Rows) {
        // The drawing reads the right and lower neighbours: past this cell they would lie off the
        // grid.
        if (linie + 1 > kGridHeight - 1)
            strecke.LetzteZeichenbare = run.Kopf - 1;
        strecke.Pixel = adresse_ + static_cast<std::ptrdiff_t>(linie) * pitch_ + 2 * run.Kopf;
    }

    if constexpr (Art == Auszahlung::Gleichmaessig) {
        // Every run pays the same toll, whatever its length; the rest is spread evenly, the
        // first |rest| cells carrying one more (or one less).
        topf = CheckedSub(topf, masse_.Abgabe);
        strecke.Vorrat += masse_.Abgabe;
        const std::int32_t anteil = topf / anzahl;
        const std::int32_t rest = topf - anzahl * anteil;
        strecke.Vorrat -= std::int64_t{anzahl} * besuchsanteil_;
        const std::int64_t zugabe = std::int64_t{anteil} + besuchsanteil_;
        const int ersteOhneRest = run.Kopf + (rest < 0 ? -rest : rest);
        Zahlen<P, Art, false>(strecke, run.Kopf, ersteOhneRest - 1, zugabe + (rest < 0 ? -1 : 1));
        Zahlen<P, Art, false>(strecke, ersteOhneRest, run.Schwanz, zugabe);
    } else {
        strecke.Vorrat += topf;
        // The run splits into three stretches: before the shape's window, inside it, after it.
        // The window covers the cells k with 0 <= k - fensterAnfang <= 59 of the lines that
        // cross it (as the box stood when the step began). Cells on the shape gain 50, cells off
        // it lose 50, cells outside the window get the bare share. A run may lie wholly before,
        // inside or after the window, or reach across it; where the run and the window do not
        // meet, the middle stretch is empty and the whole run is paid the bare share.
        const int fensterAnfang = P == Pass::Columns ? box_.Top : box_.Left;
        const int quer = P == Pass::Columns ? linie - box_.Left : linie - box_.Top;
        int fensterVon = std::max(run.Kopf, fensterAnfang);
        int fensterBis = std::min(run.Schwanz, fensterAnfang + kFormSize - 1);
        if (quer < 0 || quer >= kFormSize || fensterVon > fensterBis) {
            fensterVon = run.Schwanz + 1;
            fensterBis = run.Schwanz;
        }
        Zahlen<P, Art, false>(strecke, run.Kopf, fensterVon - 1, besuchsanteil_);
        if (fensterVon <= fensterBis) {
            constexpr int kFormSchritt = P == Pass::Columns ? 1 : kFormSize;
            const std::uint8_t* form = form_->data() + (P == Pass::Columns ? quer * kFormSize : quer) +
                                       (fensterVon - fensterAnfang) * kFormSchritt;
            Zahlen<P, Art, true>(strecke, fensterVon, fensterBis, besuchsanteil_, form);
        }
        Zahlen<P, Art, false>(strecke, fensterBis + 1, run.Schwanz, besuchsanteil_);
    }
    vorrat_ = NachInt32(strecke.Vorrat);
}

// Pays `zugabe` to cells von..bis of the run (plus the steering of the shape where `form` is
// given), and in the row pass draws each one.
template <TMassenSchritt::Pass P, TMassenSchritt::Auszahlung Art, bool Gelenkt>
void TMassenSchritt::Zahlen(Strecke& strecke, int von, int bis, std::int64_t zugabe,
                           const std::uint8_t* form)
{
    constexpr int kZellenSchritt = P == Pass::Columns ? kGridWidth : 1;
    constexpr int kFormSchritt = P == Pass::Columns ? 1 : kFormSize;
    // Locals, so that the walk keeps them in registers. Offsets, not pointers, step along: the
    // step after the last cell may lead past the end of the grid or of the shape.
    int ort = strecke.Ort;
    int formOrt = 0;
    std::uint8_t* pixel = strecke.Pixel;
    std::int64_t vorrat = strecke.Vorrat;
    for (int k = von; k <= bis; ++k, ort += kZellenSchritt) {
        TZelle* const zelle = zellen_ + ort;
        std::int64_t zelleZugabe = zugabe;
        if constexpr (Gelenkt) {
            zelleZugabe += form[formOrt] != 0 ? 50 : -50;
            formOrt += kFormSchritt;
        }
        if constexpr (Art == Auszahlung::NachForm)
            vorrat -= zelleZugabe;
        std::int64_t hoehe = zelle->Hoehe + zelleZugabe;
        const std::int64_t fehlt = hoehe & (hoehe >> 63);
        vorrat += fehlt;
        hoehe -= fehlt;
        if (hoehe > 0xFFFF) [[unlikely]] {
            vorrat_ = NachInt32(vorrat);
            RaiseRangeError();
        }
        zelle->Hoehe = static_cast<std::uint16_t>(hoehe);
        if constexpr (P == Pass::Rows) {
            if (k > strecke.LetzteZeichenbare) [[unlikely]] {
                vorrat_ = NachInt32(vorrat);
                RaiseRangeError();
            }
            ZeichnePixel(zelle, pixel, pinsel_);
            pixel += 2;
        }
    }
    strecke.Ort = ort;
    strecke.Pixel = pixel;
    strecke.Vorrat = vorrat;
}

void TMassenSchritt::Zaehlen(const Run& run)
{
    besuche_ += static_cast<std::uint32_t>(run.Schwanz - run.Kopf + 1);
    if (besuche_ > 0xFFFF)
        RaiseRangeError();
}


std::int32_t TGrundMasse::Step()
{
    if (Zellenzahl == 0)
        return 0;
    TMassenSchritt schritt(*this);
    try {
        schritt.Ausfuehren();
        schritt.VorratZurueckschreiben();
    } catch (...) {
        // The cells and the reservoir keep what was written; box and count stay as they were.
        schritt.VorratZurueckschreiben();
        WriteErrorLog("Von Grundmasse oder kopiert.");
    }
    return 0;
}

void ZeichneZelle(const TGrundMasse& Masse, int x, int y, std::uint8_t* Adresse, std::int32_t Pitch)
{
    // The cell itself and its right and lower neighbours must lie on the grid.
    CheckIndex(x, 0, kGridWidth - 2);
    CheckIndex(y, 0, kGridHeight - 2);
    ZeichnePixel(&Masse.Engine.Zelle(x, y),
                 Adresse + static_cast<std::ptrdiff_t>(y) * Pitch + 2 * x,
                 TPinsel(Masse.Rot, Masse.Gruen, Masse.Blau));
}
