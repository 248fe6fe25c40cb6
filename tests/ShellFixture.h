#pragma once
// A whole running system on the headless backend, built by InitAll with a fixed seed: the shading
// table and the shipped glyphs are loaded once for the suite.

#include "TestSupport.h"
#include "masses/Schattierungen.h"
#include "scene/Menu1.h"
#include "shell/Shell.h"
#include "shell/platform/DxAdapter.h"
#include "shell/platform/headless/HeadlessBackend.h"

class BuiltShellTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        InitialiseShading();
        LoadGlyphs("font.mtx");
    }
    static void TearDownTestSuite() { FreeGlyphs(); }

    // The program's own start-up, with a fixed seed and the title scene or another.
    explicit BuiltShellTest(std::uint32_t seed, TSceneFactory makeScene = {})
        : shell(platform, TShellOptions{seed, std::move(makeScene)})
    {
        platform.RecordTextCalls(&textCalls);
        shell.InitAll();
    }

    TemporaryLogDirectory logs;
    platform::HeadlessBackend backend;
    std::vector<platform::TTextCall> textCalls; // what the HUD drew
    platform::DxAdapter platform{backend, platform::HeadlessBackend::kPaddedPitch};
    TShell shell;
};
