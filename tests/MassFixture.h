/*
 * Gives the mass tests an engine that can be stepped by hand and a picture in plain memory in
 * place of a real surface. The constructor fills the visible pixels with one colour and hands the
 * buffer and its pitch to the communication object, which the engine and the masses share. Tests
 * place or create masses, step them, then compare pixels, cells and the padding at the end of each
 * row.
 */
#pragma once
// A grid, a frame context and a padded picture for the tests of the masses.

#include <cstdint>
#include <memory>
#include <vector>

#include "world/engine/MEngine.h"
#include "diagnostics/UnsichtbareFehler.h"
#include "world/masses/SpielMassen_Macro.h"
#include "TestSupport.h"
#include "runtime/Errors.h"

class TTestEngine : public TMasseEngine {
public:
    using TMasseEngine::TMasseEngine;
    std::int32_t Step() override
    {
        StepMasses();
        return 0;
    }
};

class MassFixture : public ::testing::Test {
protected:
    // 1408 bytes are 704 pixels of 16 bits: 640 visible and 64 of padding in each row.
    static constexpr std::int32_t kPitch = 1408; // rows padded beyond 1280 bytes
    static constexpr std::uint16_t kPadding = 0xBEEF;

    MassFixture() : picture_(static_cast<std::size_t>(kPitch / 2) * kGridHeight, kPadding)
    {
        FillPicture(10714);
        communication.SurfacePointer = reinterpret_cast<std::uint8_t*>(picture_.data());
        communication.Pitch = kPitch;
        communication.ClearSurface = true;
    }

    void FillPicture(std::uint16_t value)
    {
        for (int y = 0; y < kGridHeight; ++y)
            for (int x = 0; x < kGridWidth; ++x)
                SetPixel(x, y, value);
    }
    std::uint16_t Pixel(int x, int y) const { return picture_[static_cast<std::size_t>(y * kPitch / 2 + x)]; }
    void SetPixel(int x, int y, std::uint16_t value) { picture_[static_cast<std::size_t>(y * kPitch / 2 + x)] = value; }
    bool PaddingIntact() const
    {
        for (int y = 0; y < kGridHeight; ++y)
            for (int x = kGridWidth; x < kPitch / 2; ++x)
                if (Pixel(x, y) != kPadding)
                    return false;
        return true;
    }

    TZelle& Cell(int x, int y) { return engine->Zelle(x, y); }
    // Replaces the cell's owner and height only; the mass's own cell count and bounds stay as they
    // were, so a test that needs them must set them.
    void Own(const TMasse& masse, int x, int y, std::uint16_t hoehe) { Cell(x, y) = TZelle{masse.Nummer, hoehe}; }

    // The heights of the mass's cells plus its reservoir: what a completed step keeps.
    std::int64_t Substance(const TGrundMasse& masse) const
    {
        // 64 bits, since 640 * 480 cells at height 10000 already come to 3,072,000,000, beyond a
        // signed 32-bit sum.
        std::int64_t sum = masse.Vorrat;
        for (const TZelle& cell : engine->Zellen)
            if (cell.Besitzer == masse.Nummer)
                sum += cell.Hoehe;
        return sum;
    }

    TemporaryLogDirectory logs;
    TCommunication communication{WriteErrorLog};
    // Declared after communication, because members are initialised in this order and the engine
    // is given that object.
    std::unique_ptr<TTestEngine> engine = std::make_unique<TTestEngine>(communication);

private:
    std::vector<std::uint16_t> picture_;
};
