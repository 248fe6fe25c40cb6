/*
 * Exercises the headless platform through its DirectDraw-style calls and checks the codes, pitch,
 * picture and object counts that come back. Most tests build a HeadlessDisplay, call its front and
 * back surfaces, and use the platform object beside them to inject faults, mark the front lost or
 * read what was presented. One test stands apart and checks the defaults of a new TCommunication.
 */
#include <gtest/gtest.h>

#include "engine/MEngine.h"
#include "shell/platform/headless/HeadlessPlatform.h"

namespace {

using namespace platform;

// The platform is declared first, so it is destroyed last, after the references to the objects it
// made. The constructor can only use EXPECT: gtest's ASSERT macros return from the function, which
// a constructor does not allow.
struct HeadlessDisplay {
    HeadlessPlatform platform;
    Ref<DirectDraw> directDraw;
    Ref<Surface> front, back;

    HeadlessDisplay()
    {
        EXPECT_EQ(platform.DirectDrawCreate(directDraw), DD_OK);
        EXPECT_EQ(directDraw->SetCooperativeLevel(*reinterpret_cast<Window*>(&platform), kScreenExclusiveFullScreen), DD_OK);
        TSurfaceDesc desc{};
        desc.Size = sizeof desc;
        // One back buffer is asked for here because GetAttachedSurface fetches it from the front
        // below.
        desc.BackBufferCount = 1;
        EXPECT_EQ(directDraw->CreateSurface(desc, front), DD_OK);
        EXPECT_EQ(front->GetAttachedSurface(back), DD_OK);
    }
};

TEST(TCommunicationTest, ANewContextIsEmpty)
{
    // A const object without an initialiser compiles only while the type sets its own defaults.
    const TCommunication communication;
    EXPECT_FALSE(communication.ClearSurface);
    EXPECT_FALSE(communication.ShowStatistics);
    EXPECT_EQ(communication.MouseX, 0);
    EXPECT_EQ(communication.MouseY, 0);
    EXPECT_EQ(communication.MouseButton, 0);
    EXPECT_EQ(communication.Pitch, 0);
    EXPECT_EQ(communication.SurfacePointer, nullptr);
    EXPECT_TRUE(communication.HudText.empty());
    for (std::uint8_t key : communication.Keys)
        EXPECT_EQ(key, 0);
}

TEST(HeadlessPlatformTest, AnInjectedFaultComesBackAsItsCode)
{
    struct Case {
        Operation Which;
        HRESULT Code;
    };
    // The last two codes show that a fault is passed through unchanged: 0x80001234 has no name
    // here, and 1 is not negative, so a plain sign test would take it for success.
    for (const Case& c : {Case{Operation::Lock, DDERR_SURFACELOST}, Case{Operation::ColourFill, DDERR_GENERIC},
                          Case{Operation::BltFast, static_cast<HRESULT>(0x80001234)}, Case{Operation::GetDC, 1}}) {
        HeadlessDisplay display;
        display.platform.InjectFault(c.Which, c.Code);
        TBltFx fx{};
        fx.Size = sizeof fx;
        TSurfaceDesc desc{};
        desc.Size = sizeof desc;
        DeviceContext* context = nullptr;
        const platform::TRect whole{0, 0, kScreenWidth, kScreenHeight};
        HRESULT result = DD_OK;
        switch (c.Which) {
        case Operation::Lock: result = display.back->Lock(desc); break;
        case Operation::ColourFill: result = display.back->ColourFill(fx); break;
        case Operation::BltFast: result = display.front->BltFast(0, 0, *display.back, whole); break;
        // GetDC is the default, so a new operation in the table needs its own case or it would be
        // tested through GetDC.
        default: result = display.back->GetDC(context); break;
        }
        EXPECT_EQ(result, c.Code);
    }
}

TEST(HeadlessPlatformTest, AFaultCanWaitForItsCall)
{
    HeadlessDisplay display;
    // The 2 is the number of calls let through first: Unlock succeeds twice and the third returns
    // the fault.
    display.platform.InjectFault(Operation::Unlock, DDERR_GENERIC, 2);
    TSurfaceDesc desc{};
    desc.Size = sizeof desc;
    for (int call = 0; call < 2; ++call) {
        ASSERT_EQ(display.back->Lock(desc), DD_OK);
        ASSERT_EQ(display.back->Unlock(), DD_OK);
    }
    ASSERT_EQ(display.back->Lock(desc), DD_OK);
    EXPECT_EQ(display.back->Unlock(), DDERR_GENERIC);
}

TEST(HeadlessPlatformTest, LockingGivesAPaddedPitchAndMisuseIsRefused)
{
    HeadlessDisplay display;
    TSurfaceDesc desc{};
    EXPECT_EQ(display.back->Lock(desc), DDERR_INVALIDPARAMS); // the record's size was not set
    desc.Size = sizeof desc;
    ASSERT_EQ(display.back->Lock(desc), DD_OK);
    EXPECT_NE(desc.Pitch, 1280);
    EXPECT_GT(desc.Pitch, 1280);
    // Locks do not nest. The refused calls leave the first lock in place, so exactly one Unlock
    // succeeds afterwards.
    EXPECT_EQ(display.back->Lock(desc), DDERR_SURFACEBUSY);
    TBltFx fx{};
    fx.Size = sizeof fx;
    EXPECT_EQ(display.back->ColourFill(fx), DDERR_SURFACEBUSY);
    EXPECT_EQ(display.back->Unlock(), DD_OK);
    EXPECT_EQ(display.back->Unlock(), DDERR_NOTLOCKED);
}

TEST(HeadlessPlatformTest, ALostFrontSurfaceSaysSo)
{
    HeadlessDisplay display;
    EXPECT_EQ(display.front->IsLost(), DD_OK);
    display.platform.SetFrontLost(true);
    EXPECT_EQ(display.front->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(display.back->IsLost(), DD_OK);
}

TEST(HeadlessPlatformTest, PresentingKeepsACopyOfThePicture)
{
    HeadlessDisplay display;
    display.platform.BackBuffer()->SetPixel(3, 4, 0x1234);
    const platform::TRect whole{0, 0, kScreenWidth, kScreenHeight};
    ASSERT_EQ(display.front->BltFast(0, 0, *display.back, whole), DD_OK);
    EXPECT_EQ(display.platform.PresentCount(), 1);
    // Rows are stored one after another, so x 3, y 4 is four full rows plus 3; unequal coordinates
    // would expose a swap.
    EXPECT_EQ(display.platform.PresentedPicture()[4 * kScreenWidth + 3], 0x1234);
}

TEST(HeadlessPlatformTest, EveryObjectGoesWithItsLastReference)
{
    HeadlessPlatform platform;
    {
        HeadlessDisplay display; // its own platform
        (void)display;
    }
    Ref<DirectDraw> directDraw;
    ASSERT_EQ(platform.DirectDrawCreate(directDraw), DD_OK);
    Ref<DirectDraw> four;
    ASSERT_EQ(directDraw->QueryInterface4(four), DD_OK);
    // Both references share one object, so the count stays 1 until the second is released.
    EXPECT_EQ(platform.LiveObjects(), 1);
    directDraw.Release();
    EXPECT_FALSE(directDraw);
    EXPECT_EQ(platform.LiveObjects(), 1);
    four.Release();
    EXPECT_EQ(platform.LiveObjects(), 0);
}

} // namespace
