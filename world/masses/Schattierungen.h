#pragma once
// The lighting table: for every pair of slopes (along x, along y; each -128..127) how brightly one
// fixed light falls on the surface, 0..255. Computed once at start-up; drawing a cell is then one
// byte lookup instead of a normal, a square root and a division.

#include <cstdint>

struct TSchattierung {
    // Entry [a, b] at (a + 128) * 256 + (b + 128): each slope along x owns one row of 256 bytes.
    std::uint8_t Werte[256 * 256];

    static constexpr int Ort(int a, int b) { return (a + 128) * 256 + (b + 128); }
    std::uint8_t operator()(int a, int b) const { return Werte[Ort(a, b)]; }
};

extern TSchattierung Schattierung;

// The direction of the one light.
struct TLicht {
    double X, Y, Z;
};

// Fills Schattierung for the light.
void BerechneSchattierung(const TLicht& licht);

// Module initialisation: sets the light (1, 1, -1) and computes the table.
void InitialisiereSchattierung();
