#pragma once
// The values of a soft mass: its colour, its reservoir and count of cells, and the parameters of
// its flow. One record, so that whatever keeps or shows a mass's values (the mass itself, the
// sandbox's history, a dump of the world) takes all of them at once and a new value cannot be
// forgotten in one of those places.

#include <cstdint>

struct TMassenWerte {
    std::int32_t Vorrat = 0;
    std::uint16_t Zellenzahl = 0;
    std::uint8_t Rot = 255;
    std::uint8_t Gruen = 255;
    std::uint8_t Blau = 255;
    std::uint8_t FlussLinks = 3;
    std::uint8_t FlussRechts = 3;
    std::uint8_t FlussOben = 3;
    std::uint8_t FlussUnten = 3;
    std::uint16_t Wachsschwelle = 500;
    std::uint16_t Sterbeschwelle = 100;
    std::int32_t Abgabe = 30;

    friend bool operator==(const TMassenWerte&, const TMassenWerte&) = default;
};

// Hands each value to Besuch with its name, in the order of the record: Besuch(name, value), the
// value as a signed 64-bit number (a colour or a flow is a number, not a character). The one list
// of the names, for whatever writes the values out.
template <class Besuch>
void JedenWert(const TMassenWerte& Werte, Besuch&& besuche)
{
    // Twelve values: a thirteenth in the record does not compile here until it is listed below.
    [[maybe_unused]] const auto& [vorrat, zellenzahl, rot, gruen, blau, links, rechts, oben, unten, wachsen, sterben,
                                  abgabe] = Werte;
    besuche("Vorrat", std::int64_t{Werte.Vorrat});
    besuche("Zellenzahl", std::int64_t{Werte.Zellenzahl});
    besuche("Rot", std::int64_t{Werte.Rot});
    besuche("Gruen", std::int64_t{Werte.Gruen});
    besuche("Blau", std::int64_t{Werte.Blau});
    besuche("FlussLinks", std::int64_t{Werte.FlussLinks});
    besuche("FlussRechts", std::int64_t{Werte.FlussRechts});
    besuche("FlussOben", std::int64_t{Werte.FlussOben});
    besuche("FlussUnten", std::int64_t{Werte.FlussUnten});
    besuche("Wachsschwelle", std::int64_t{Werte.Wachsschwelle});
    besuche("Sterbeschwelle", std::int64_t{Werte.Sterbeschwelle});
    besuche("Abgabe", std::int64_t{Werte.Abgabe});
}
