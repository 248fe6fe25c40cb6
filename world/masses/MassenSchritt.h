#pragma once
// One step of a soft mass, line by line: the steps of TGrundMasse and TFormMatrixMasse run every
// column and then every row of the box through it; tests drive single lines.

#include <array>
#include <cstdint>

#include "world/masses/SpielMassen_Macro.h"
#include "world/masses/Zeichnen.h"

class TMassenSchritt {
public:
    // Takes the box, the reservoir, the visit share (Vorrat div Zellenzahl; Zellenzahl must not
    // be 0) and the drawing surface as they stand now. A mass with a steering shape (a
    // TFormMatrixMasse) pays out by it.
    explicit TMassenSchritt(TGrundMasse& masse);

    // Both passes over the box as the step began, then the new box and count into the mass.
    // Never inlined into the step's try block: where exceptions are JavaScript's (the web build),
    // every call made inside a try goes through a JavaScript trampoline, and inlined, each line's
    // and each run's calls would pay for one; this way a mass's step pays for one.
    [[gnu::noinline]] void Ausfuehren();

    // The column pass over column x, and the row pass over row y (which draws every kept cell).
    void Spalte(int x);
    void Zeile(int y);

    // What has moved into or out of the reservoir goes back into the mass, on success or error.
    void VorratZurueckschreiben() { masse_.Vorrat = vorrat_; }

    std::int32_t Vorrat() const { return vorrat_; }
    std::uint32_t Besuche() const { return besuche_; }
    const TBereich& NeueBox() const { return neueBox_; }

private:
    // A pass, described once (see the .cpp): how its lines lie in the grid and in the box, which
    // flow counts it uses, which steering it reads and whether it draws.
    struct Spalten; // the column pass
    struct Zeilen;  // the row pass
    enum class Auszahlung { Gleichmaessig, NachForm };
    struct Run {
        int Kopf;    // index of the head
        int Schwanz; // index of the tail
    };

    template <typename D> static int NachbarOrt(int linie, int i);
    template <typename D, Auszahlung Art> void Linie(int linie);
    template <typename D> int Schwemme(int linie, int kopf, int ende);
    template <typename D, bool kGleicheZahlen> int SchwemmeMit(int linie, int kopf, int ende);
    template <typename D> std::int32_t Enden(int linie, Run& run);
    template <typename D> void Box(const Run& run);
    template <typename D, Auszahlung Art> void Auszahlen(int linie, const Run& run, std::int32_t topf);
    void RestVerteilen(int anzahl, std::int32_t rest);
    template <typename D> void FormLenken(int linie, const Run& run);
    template <typename D, Auszahlung Art>
    std::int64_t Bezahlen(int ort, int anzahl, std::int64_t betrag, bool& zuHoch);
    template <typename D, Auszahlung Art, typename Zahl>
    std::int64_t BezahlenMit(int ort, int anzahl, std::int64_t betrag, bool& zuHoch);
    template <typename D> int ErsterUeberlauf(int ort, int anzahl, std::int64_t betrag) const;
    // Where a run's cells lie: the first one in the grid's array and (row pass) its pixel.
    struct Linienstueck {
        int Ort;
        std::uint8_t* Pixel;
    };
    template <typename D> void Festschreiben(const Linienstueck& stueck, int geschrieben, int gezeichnet);
    void Beleuchten(int ort, int anzahl);
    void Malen(std::uint8_t* pixel, int anzahl);
    void EinzelzelleAufloesen(int ort);
    void Freigeben(int ort, std::uint16_t hoehe, std::int32_t& topf);
    void Beanspruchen(int ort, std::uint16_t hoehe);
    void Zaehlen(const Run& run);

    TGrundMasse& masse_;
    const TFormLenkung* const form_; // the shape's steering of the pay-out, or none
    TZelle* const zellen_; // the grid's array
    const std::uint8_t nummer_;
    const TBereich box_; // the box as the step began; both passes scan it
    std::int32_t vorrat_;
    const std::int32_t besuchsanteil_;
    const TPinsel& pinsel_;
    std::uint8_t* const adresse_;
    const std::int32_t pitch_;
    const unsigned oben_, unten_, links_, rechts_;
    std::uint32_t besuche_ = 0;
    TBereich neueBox_{kGridWidth - 1, kGridHeight - 1, 0, 0};
    // One run's pay-out, a cell each: its steering (the shape's 50 up or down, or the pool's
    // remainder), its new height, and (row pass) where its light lies in Schattierung.
    std::array<std::int8_t, kGridWidth> lenkung_;
    std::array<std::uint16_t, kGridWidth> neu_;
    std::array<std::uint16_t, kGridWidth> licht_;
};
