/*
 * Times the frames and prints the figures over the back buffer. DrawHud counts one frame per call
 * and goes through StatisticsText even when the figures are hidden, which keeps the frame rate
 * current but empties the sample ring. Reset must have supplied the stopwatch before the first
 * timed frame.
 */
#include "shell/Hud.h"

#include <cstdio>

#include "diagnostics/DXTools.h"

namespace {
constexpr platform::ColourRef kHudBackground = 0x00000000;
constexpr platform::ColourRef kHudText = 0x0000FFFF; // red 255, green 255, blue 0
} // namespace

void TFrameStatistics::Reset(TStopwatch& frameClock)
{
    // Only the address is kept: the stopwatch stays the caller's and must outlive the timed
    // frames.
    FrameClock = &frameClock;
    FrameCounter = 0;
    RingFull = false;
    RingPos = -1;
}

void TFrameStatistics::StatisticsText(bool enabled, std::string& text)
{
    ++FramesThisSecond;
    // Tests for a change, not a larger value, so 59 to 0 also closes a second. The call that sees
    // the change is still counted in the old one.
    if (const int second = SecondsOfClock(); second != LastSecond) {
        LastSecond = second;
        FramesPerSecond = FramesThisSecond;
        FramesThisSecond = 0;
    }
    if (!enabled) {
        RingFull = false;
        RingPos = -1;
        return;
    }

    // The first sample after a reset measures nothing meaningful and goes to the slot that is
    // never summed.
    FrameTimes[RingPos + 1] = FrameClock->ElapsedMs();
    FrameClock->Start();

    std::string ms;
    if (RingFull) {
        double sum = 0.0;
        for (int slot = 1; slot <= 20; ++slot)
            sum += FrameTimes[slot];
        char formatted[32];
        std::snprintf(formatted, sizeof formatted, "%.1f", sum * 0.05);
        ms = formatted;
    } else {
        ms = "<Messung...>";
    }
    text = std::to_string(FramesPerSecond) + " FPS; " + ms + " nSPF ";

    // After a reset the samples go to slots 0, 1 and on to 20. The write to slot 20 takes RingPos
    // from 19 to 20, so it returns to 0 and the next sample replaces slot 1; the mean first shows
    // on the 22nd call.
    if (++RingPos > 19) {
        RingPos = 0;
        RingFull = true;
    }
}

void TFrameStatistics::DrawHud(TCommunication& communication, platform::Surface& backBuffer)
{
    FrameCounter = FrameCounter == 0xFFFF ? 0 : static_cast<std::uint16_t>(FrameCounter + 1);

    platform::DeviceContext* context = nullptr;
    CheckDXResult(backBuffer.GetDC(context));
    context->SetBkColor(kHudBackground);
    context->SetTextColor(kHudText);
    std::string statistics;
    if (communication.ShowStatistics) {
        StatisticsText(true, statistics);
        communication.HudText = statistics + communication.HudText + "      ";
        context->TextOut(0, 0, communication.HudText);
        context->SetBkColor(kHudBackground);
        context->SetTextColor(kHudText);
        context->TextOut(0, 460, "Zeit: " + std::to_string(FrameCounter) + communication.HudStatusText);
    } else {
        StatisticsText(false, statistics);
    }
    CheckDXResult(backBuffer.ReleaseDC(context));
}
