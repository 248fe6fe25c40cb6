#pragma once
// A whole running system on the headless backend, built by InitAll with a fixed seed and clocks the
// test moves: the shading table and the shipped glyphs are loaded once for the suite.

#include "TestSupport.h"
#include "world/masses/Schattierungen.h"
#include "world/scene/Menu1.h"
#include "shell/Shell.h"
#include "platform/DxAdapter.h"
#include "backends/headless/HeadlessBackend.h"

// The shading table and the shipped glyphs, loaded once for the suite, and a log folder of the
// test's own: what a scene needs to be built.
class GlyphsLoadedTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        InitialisiereSchattierung();
        LadeSchrift("font.mtx");
    }
    static void TearDownTestSuite() { GibSchriftFrei(); }

    TemporaryLogDirectory logs;
};

class BuiltShellTest : public GlyphsLoadedTest {
protected:
    // The program's own start-up, with a fixed seed, the title scene or another, and clocks
    // that move only when the test moves them.
    explicit BuiltShellTest(std::uint32_t seed, TSceneFactory makeScene = {})
        : shell(platform, TShellOptions{.Seed = seed, .MakeScene = std::move(makeScene), .Clock = clock.Clocks()})
    {
        platform.RecordTextCalls(&textCalls);
        shell.InitAll();
    }

    FakeClock clock; // the HUD's figures
    platform::HeadlessBackend backend;
    std::vector<platform::TextCall> textCalls; // what the HUD drew
    platform::DxAdapter platform{backend, platform::HeadlessBackend::kPaddedPitch};
    TShell shell;
};
