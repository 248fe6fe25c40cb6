// The step of the soft masses: two passes over the box, first down the columns and then along the
// rows. In each line the runs of the mass's cells exchange height, their ends grow, shrink or give
// way, the remainder is shared out, and (in the row pass) every kept cell is drawn.

#include "world/masses/MassenSchritt.h"

#include <algorithm>
#include <climits>
#include <cstring>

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

// The column pass walks each column of the box from its top down; the row pass each row from its
// left end rightwards, and draws. Ort(linie, i) is where cell i of line `linie` lies in the grid's
// array; kVon and kBis bound a line's cells in a box (and are the edges of the new box that its
// runs move), kQuer is the box's first line; kVor and kNach are the flow counts towards a cell's
// predecessor and its successor along the line.
struct TMassenSchritt::Spalten {
    static constexpr int kSchritt = kGridWidth; // from a cell to the next one along the line
    static constexpr int kLaenge = kGridHeight;  // cells in a line of the grid
    static constexpr std::int32_t TBereich::*kVon = &TBereich::Top;
    static constexpr std::int32_t TBereich::*kBis = &TBereich::Bottom;
    static constexpr std::int32_t TBereich::*kQuer = &TBereich::Left;
    static constexpr const unsigned TMassenSchritt::*kVor = &TMassenSchritt::oben_;
    static constexpr const unsigned TMassenSchritt::*kNach = &TMassenSchritt::unten_;
    static constexpr auto kLenkung = &TFormLenkung::Spalten;
    static constexpr bool kZeichnet = false;
    static constexpr int Ort(int linie, int i) { return TMasseEngine::Index(linie, i); }
};

struct TMassenSchritt::Zeilen {
    static constexpr int kSchritt = 1;
    static constexpr int kLaenge = kGridWidth;
    static constexpr std::int32_t TBereich::*kVon = &TBereich::Left;
    static constexpr std::int32_t TBereich::*kBis = &TBereich::Right;
    static constexpr std::int32_t TBereich::*kQuer = &TBereich::Top;
    static constexpr const unsigned TMassenSchritt::*kVor = &TMassenSchritt::links_;
    static constexpr const unsigned TMassenSchritt::*kNach = &TMassenSchritt::rechts_;
    static constexpr auto kLenkung = &TFormLenkung::Zeilen;
    static constexpr bool kZeichnet = true;
    static constexpr int Ort(int linie, int i) { return TMasseEngine::Index(i, linie); }
};

TMassenSchritt::TMassenSchritt(TGrundMasse& masse)
    : masse_(masse), form_(masse.Formlenkung()), zellen_(masse.Engine.Zellen.data()), nummer_(masse.Nummer), box_(masse.Bereich),
      vorrat_(masse.Vorrat),
      besuchsanteil_(masse.Zellenzahl != 0 ? masse.Vorrat / masse.Zellenzahl : 0),
      pinsel_(masse.Pinsel()),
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
        Linie<Spalten, Auszahlung::NachForm>(x);
    else
        Linie<Spalten, Auszahlung::Gleichmaessig>(x);
}

void TMassenSchritt::Zeile(int y)
{
    if (form_ != nullptr)
        Linie<Zeilen, Auszahlung::NachForm>(y);
    else
        Linie<Zeilen, Auszahlung::Gleichmaessig>(y);
}

// A neighbour beyond a run's end: checked, since it may lie off the grid.
template <typename D>
int TMassenSchritt::NachbarOrt(int linie, int i)
{
    return D::Ort(linie, CheckIndex(i, 0, D::kLaenge - 1));
}

template <typename D, TMassenSchritt::Auszahlung Art>
void TMassenSchritt::Linie(int linie)
{
    const int anfang = box_.*D::kVon;
    const int ende = box_.*D::kBis;
    int start = anfang;
    while (start <= ende) {
        int kopf = start;
        while (kopf <= ende && zellen_[D::Ort(linie, kopf)].Besitzer != nummer_)
            ++kopf;
        if (kopf > ende)
            return;
        Run run{kopf, Schwemme<D>(linie, kopf, ende)};
        if (run.Kopf == run.Schwanz) {
            EinzelzelleAufloesen(D::Ort(linie, run.Kopf));
        } else {
            std::int32_t topf = Enden<D>(linie, run);
            Box<D>(run);
            Auszahlen<D, Art>(linie, run, topf);
            Zaehlen(run);
        }
        start = run.Schwanz + 1;
    }
}

// One forward walk from the head: every cell passes height >> shift-after to its successor and
// height >> shift-before to its predecessor in the run, all taken from the heights before the
// walk. What crosses each edge between two neighbours nets out to one flow (negative where more
// comes back than goes on): a cell gains the flow over the edge before it and loses the flow
// over the edge after it. Carrying the current cell's old height and the flow into it, each cell
// is read and written once. The walk ends at the last cell of the run that lies in the range:
// returns the tail. Negative flows wrap in unsigned arithmetic, and every new height is exact.
//
// An inner cell gives both ways and takes from both sides, which keeps it within 16 bits for any
// two shift counts. An end takes from one side and gives only the other way: where the two counts
// differ, it can end above 65535, a range error like one in the pay-out. So only the ends are
// checked, once per run.
//
// Each cell's two shares (what it sends on, what it sends back) are taken once and carried. Where
// both counts are equal (every mass the scenes make), the two shares are one.
template <typename D>
int TMassenSchritt::Schwemme(int linie, int kopf, int ende)
{
    if (this->*D::kVor == this->*D::kNach)
        return SchwemmeMit<D, true>(linie, kopf, ende);
    return SchwemmeMit<D, false>(linie, kopf, ende);
}

template <typename D, bool kGleicheZahlen>
int TMassenSchritt::SchwemmeMit(int linie, int kopf, int ende)
{
    constexpr int kSchritt = D::kSchritt;
    const unsigned vor = this->*D::kVor;
    const unsigned nach = this->*D::kNach;
    TZelle* const kopfZelle = zellen_ + D::Ort(linie, kopf);
    const TZelle* const letzte = kopfZelle + (ende - kopf) * kSchritt; // the range's last cell
    auto zurueck = [vor](unsigned hoehe) { return hoehe >> vor; };
    auto weiter = [nach](unsigned hoehe, unsigned zurueckGeteilt) {
        return kGleicheZahlen ? zurueckGeteilt : hoehe >> nach;
    };
    auto endeSpeichern = [](TZelle& ende_, unsigned neu) {
        if (neu > 0xFFFF) [[unlikely]]
            RaiseRangeError();
        ende_.Hoehe = static_cast<std::uint16_t>(neu);
    };

    if (kopfZelle == letzte || kopfZelle[kSchritt].Besitzer != nummer_)
        return kopf; // a lone cell: nothing flows
    TZelle* zelle = kopfZelle + kSchritt; // the current cell
    const unsigned kopfAlt = kopfZelle->Hoehe;
    unsigned alt = zelle->Hoehe; // the current cell's height before the walk
    unsigned altZurueck = zurueck(alt);
    unsigned altWeiter = weiter(alt, altZurueck);
    // The flow over the edge before the current cell.
    unsigned zufluss = weiter(kopfAlt, zurueck(kopfAlt)) - altZurueck;
    endeSpeichern(*kopfZelle, kopfAlt - zufluss);
    for (; zelle != letzte && zelle[kSchritt].Besitzer == nummer_; zelle += kSchritt) {
        const unsigned naechsteAlt = zelle[kSchritt].Hoehe;
        const unsigned naechsteZurueck = zurueck(naechsteAlt);
        const unsigned abfluss = altWeiter - naechsteZurueck;
        zelle->Hoehe = static_cast<std::uint16_t>(alt + zufluss - abfluss);
        zufluss = abfluss;
        alt = naechsteAlt;
        altWeiter = weiter(naechsteAlt, naechsteZurueck);
    }
    endeSpeichern(*zelle, alt + zufluss);
    return kopf + static_cast<int>(zelle - kopfZelle) / kSchritt;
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
template <typename D>
std::int32_t TMassenSchritt::Enden(int linie, Run& run)
{
    const unsigned vor = this->*D::kVor;
    const unsigned nach = this->*D::kNach;
    const std::uint16_t wachsen = masse_.Wachsschwelle;
    const std::uint16_t sterben = masse_.Sterbeschwelle;

    const int kopf = D::Ort(linie, run.Kopf);
    const int schwanz = D::Ort(linie, run.Schwanz);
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
    } else if (const int davor = NachbarOrt<D>(linie, run.Kopf - 1); zellen_[davor].Besitzer == 0) {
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
    } else if (const int danach = NachbarOrt<D>(linie, run.Schwanz + 1); zellen_[danach].Besitzer == 0) {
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

template <typename D>
void TMassenSchritt::Box(const Run& run)
{
    neueBox_.*D::kVon = std::min(neueBox_.*D::kVon, run.Kopf);
    neueBox_.*D::kBis = std::max(neueBox_.*D::kBis, run.Schwanz);
}

// The pay-out of a run. Its rule: each cell's new height is its height + the visit share + its
// steering, cut at 0; the reservoir pays the visit shares, a shape's steering and each shortfall.
// A shaped mass's steering is the shape's (50 up, 50 down, or none) and its pool goes to the
// reservoir; an even mass's pool, less the toll (to the reservoir), is shared out as the
// steering. Done in stages that each walk the run once: every cell's steering, the new heights,
// and then (in the row pass) the lights, the heights written and the pixels drawn.
template <typename D, TMassenSchritt::Auszahlung Art>
void TMassenSchritt::Auszahlen(int linie, const Run& run, std::int32_t topf)
{
    const int anzahl = run.Schwanz - run.Kopf + 1;
    // What the reservoir books up front, and what every cell is paid besides its steering.
    std::int64_t vorrat = vorrat_;
    std::int64_t betrag = besuchsanteil_;
    if constexpr (Art == Auszahlung::Gleichmaessig) {
        // Every run pays the same toll, whatever its length; the rest is spread evenly, the first
        // |rest| cells carrying one more (or one less). The visit shares are booked all at once.
        topf = CheckedSub(topf, masse_.Abgabe);
        vorrat += masse_.Abgabe - std::int64_t{anzahl} * besuchsanteil_;
        const std::int32_t anteil = topf / anzahl;
        const std::int32_t rest = topf - anzahl * anteil;
        betrag += anteil;
        RestVerteilen(anzahl, rest);
    } else {
        // The pool goes to the reservoir, and each cell's amount is taken from it as it is paid.
        vorrat += topf;
        FormLenken<D>(linie, run);
    }

    const Linienstueck stueck{D::Ort(linie, run.Kopf),
                              D::kZeichnet ? adresse_ + static_cast<std::ptrdiff_t>(linie) * pitch_ + 2 * run.Kopf
                                           : nullptr};
    bool zuHoch = false;
    const std::int64_t gewinn = Bezahlen<D, Art>(stueck.Ort, anzahl, betrag, zuHoch);
    const int bezahlbar = zuHoch ? ErsterUeberlauf<D>(stueck.Ort, anzahl, betrag) : anzahl;
    int zeichenbar = anzahl;
    if constexpr (D::kZeichnet) {
        // The drawing reads the right and lower neighbours: past this cell they would lie off
        // the grid.
        const int letzteZeichenbare = linie + 1 > kGridHeight - 1 ? run.Kopf - 1 : kGridWidth - 2;
        zeichenbar = std::clamp(letzteZeichenbare - run.Kopf + 1, 0, anzahl);
    }
    if (bezahlbar < anzahl || zeichenbar < anzahl) [[unlikely]] {
        // The run fails at cell `halt`, as if paid cell by cell: the cells before it are written
        // and drawn; a sum above 65535 is not written, a cell that cannot be drawn is written but
        // not drawn. The reservoir keeps what the cells up to the failing one booked.
        const int halt = std::min(bezahlbar, zeichenbar);
        vorrat += Bezahlen<D, Art>(stueck.Ort, halt + 1, betrag, zuHoch);
        Festschreiben<D>(stueck, bezahlbar > zeichenbar ? halt + 1 : halt, halt);
        vorrat_ = NachInt32(vorrat);
        RaiseRangeError();
    }
    Festschreiben<D>(stueck, anzahl, anzahl);
    vorrat_ = NachInt32(vorrat + gewinn);
}

// The first |rest| cells of the run carry one more (a pool left over) or one less.
void TMassenSchritt::RestVerteilen(int anzahl, std::int32_t rest)
{
    const int mitRest = rest < 0 ? -rest : rest;
    std::fill_n(lenkung_.begin(), mitRest, static_cast<std::int8_t>(rest < 0 ? -1 : 1));
    std::fill_n(lenkung_.begin() + mitRest, anzahl - mitRest, std::int8_t{0});
}

// The shape's steering: the window covers the cells k with 0 <= k - fensterAnfang <= 59 of the
// lines that cross it (as the box stood when the step began). Cells on the shape gain 50, cells
// off it lose 50, cells outside the window get the bare share. A run may lie wholly before,
// inside or after the window, or reach across it.
template <typename D>
void TMassenSchritt::FormLenken(int linie, const Run& run)
{
    const int anzahl = run.Schwanz - run.Kopf + 1;
    const int fensterAnfang = box_.*D::kVon;
    const int quer = linie - box_.*D::kQuer;
    const int fensterVon = std::max(run.Kopf, fensterAnfang);
    const int fensterBis = std::min(run.Schwanz, fensterAnfang + kFormSize - 1);
    if (quer < 0 || quer >= kFormSize || fensterVon > fensterBis) {
        std::fill_n(lenkung_.begin(), anzahl, std::int8_t{0});
        return;
    }
    const auto& lenkung = form_->*D::kLenkung;
    const int vorFenster = fensterVon - run.Kopf;
    const int imFenster = fensterBis - fensterVon + 1;
    std::fill_n(lenkung_.begin(), vorFenster, std::int8_t{0});
    std::copy_n(lenkung.begin() + quer * kFormSize + (fensterVon - fensterAnfang), imFenster,
                lenkung_.begin() + vorFenster);
    std::fill_n(lenkung_.begin() + vorFenster + imFenster, anzahl - vorFenster - imFenster, std::int8_t{0});
}

// Any share a real mass pays leaves a cell's sum, and a run's sums, within 32 bits; only shares
// beyond this take the wide walk.
constexpr std::int64_t kSchmalerBetrag = 1 << 21;

// The new heights of the first `anzahl` cells of the run (from `ort`) into neu_: each cell's
// height plus `betrag` plus its steering, cut at 0, where the reservoir bears the shortfall.
// Returns what the reservoir gains by them (the shortfalls; a shaped mass also pays out each
// cell's amount); `zuHoch` tells whether a new height lies above 65535.
template <typename D, TMassenSchritt::Auszahlung Art>
std::int64_t TMassenSchritt::Bezahlen(int ort, int anzahl, std::int64_t betrag, bool& zuHoch)
{
    if (betrag >= -kSchmalerBetrag && betrag <= kSchmalerBetrag) [[likely]]
        return BezahlenMit<D, Art, std::int32_t>(ort, anzahl, betrag, zuHoch);
    return BezahlenMit<D, Art, std::int64_t>(ort, anzahl, betrag, zuHoch);
}

template <typename D, TMassenSchritt::Auszahlung Art, typename Zahl>
std::int64_t TMassenSchritt::BezahlenMit(int ort, int anzahl, std::int64_t betrag, bool& zuHoch)
{
    constexpr int kSchritt = D::kSchritt;
    constexpr int kVorzeichen = sizeof(Zahl) * CHAR_BIT - 1;
    const TZelle* const zelle = zellen_ + ort;
    const auto grund = static_cast<Zahl>(betrag);
    Zahl fehlt = 0;
    Zahl gezahlt = 0;
    Zahl alleBits = 0; // every new height's bits: beyond the 16th only where one is too high
    for (int k = 0; k < anzahl; ++k) {
        const Zahl zugabe = grund + lenkung_[static_cast<std::size_t>(k)];
        const Zahl hoehe = zelle[k * kSchritt].Hoehe + zugabe;
        const Zahl unterNull = hoehe & (hoehe >> kVorzeichen); // the sum where it is negative, else 0
        const Zahl neu = hoehe - unterNull;
        fehlt += unterNull;
        gezahlt += zugabe;
        alleBits |= neu;
        neu_[static_cast<std::size_t>(k)] = static_cast<std::uint16_t>(neu);
    }
    zuHoch = alleBits > 0xFFFF;
    return Art == Auszahlung::NachForm ? std::int64_t{fehlt} - gezahlt : std::int64_t{fehlt};
}

// The first cell of the run whose new height would exceed 65535.
template <typename D>
int TMassenSchritt::ErsterUeberlauf(int ort, int anzahl, std::int64_t betrag) const
{
    constexpr int kSchritt = D::kSchritt;
    int k = 0;
    while (k < anzahl && zellen_[ort + k * kSchritt].Hoehe + betrag + lenkung_[static_cast<std::size_t>(k)] <= 0xFFFF)
        ++k;
    return k;
}

// Writes the first `geschrieben` new heights into the grid and, in the row pass, draws the first
// `gezeichnet` cells. Each cell is lit by its right neighbour as it stood before this pay-out.
template <typename D>
void TMassenSchritt::Festschreiben(const Linienstueck& stueck, int geschrieben, int gezeichnet)
{
    constexpr int kSchritt = D::kSchritt;
    if constexpr (D::kZeichnet)
        Beleuchten(stueck.Ort, gezeichnet);
    TZelle* const zelle = zellen_ + stueck.Ort;
    for (int k = 0; k < geschrieben; ++k)
        zelle[k * kSchritt].Hoehe = neu_[static_cast<std::size_t>(k)];
    if constexpr (D::kZeichnet)
        Malen(stueck.Pixel, gezeichnet);
}

// The light of each cell of the row from `ort`, from its new height and the heights of its right
// and lower neighbours in the grid.
void TMassenSchritt::Beleuchten(int ort, int anzahl)
{
    const TZelle* const zelle = zellen_ + ort;
    for (int k = 0; k < anzahl; ++k)
        licht_[static_cast<std::size_t>(k)] = static_cast<std::uint16_t>(
            LichtOrt(neu_[static_cast<std::size_t>(k)], zelle[k + 1].Hoehe, zelle[k + kGridWidth].Hoehe));
}

void TMassenSchritt::Malen(std::uint8_t* pixel, int anzahl)
{
    for (int k = 0; k < anzahl; ++k, pixel += 2) {
        const std::uint16_t wort = pinsel_.Wort(neu_[static_cast<std::size_t>(k)],
                                                Schattierung.Werte[licht_[static_cast<std::size_t>(k)]], pixel);
        std::memcpy(pixel, &wort, sizeof wort);
    }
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
        Communication.ReportStepFailure("Von Grundmasse oder kopiert.");
    }
    return 0;
}
