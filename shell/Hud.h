#pragma once
// Frame statistics and the heads-up display: the frame rate, the mean time per frame over the last
// 20 frames, and a running frame counter, drawn over the finished picture.

#include <cstdint>
#include <functional>
#include <string>

#include "diagnostics/ZeitMess.h"
#include "world/engine/MEngine.h"
#include "os/Os.h"
#include "platform/Platform.h"

class TFrameStatistics {
public:
    // Counts the call; when enabled records the time since the previous call and sets text to
    // the statistics line, otherwise resets the sample ring and leaves text alone.
    void StatisticsText(bool enabled, std::string& text);

    // After InitAll: counter at 0, an empty ring whose first measurement is thrown away.
    void Reset(TStopwatch& frameClock);

    // Counts the frame, then draws the statistics line with HudText at (0, 0) and "Zeit: " with
    // the counter and HudStatusText at (0, 460), yellow on black. Raises EDirectX when the device context fails.
    void DrawHud(TCommunication& communication, platform::Surface& backBuffer);

    std::uint16_t FrameCounter = 0;
    std::int32_t FramesThisSecond = 0;
    std::int32_t FramesPerSecond = 0;
    std::int32_t LastSecond = 0;
    double FrameTimes[21] = {}; // index k is ring slot k - 1; slot -1 takes the throw-away sample
    std::int32_t RingPos = -1;
    bool RingFull = false;
    TStopwatch* FrameClock = nullptr;
    std::function<int()> SecondsOfClock = os::LocalClockSecond; // the local clock's seconds field
};
