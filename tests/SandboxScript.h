#pragma once
// A sandbox session as a user plays it, scripted through the headless backend: pours at the
// pointer and by the mouse's motion, typed letters with Enter, quick Backspaces, Delete, undo and
// redo, a wider brush, a pause with a step, and Tab to the title and back. Replays record it and
// play it on every target.

#include <cstdint>

#include "engine/ScanCodes.h"
#include "shell/platform/headless/HeadlessBackend.h"

constexpr int kSandboxScriptFrames = 200;

// frames(n) runs n frames of whatever is driven over backend.
template <class RunFrames>
void PlaySandboxScript(platform::HeadlessBackend& backend, RunFrames frames)
{
    backend.SetMouseButton(true);
    frames(5);
    backend.MoveMouse(80, 30);
    frames(5);
    backend.SetMouseButton(false);
    backend.MoveMouse(-200, -100);
    backend.TypeText("Hallo");
    frames(10);
    backend.TapKey(kScanBackspace, 2);
    frames(20);
    backend.SetPointer(platform::PicturePoint{400, 120});
    backend.TypeText("Welt");
    backend.TapKey(kScanEnter);
    backend.TypeText("ok");
    frames(20);
    backend.TapKey(kScanDelete);
    frames(5);
    backend.TypeText("!");
    backend.MoveMouse(100, 100);
    frames(5);
    backend.SetKey(kScanLeftCtrl, true);
    backend.TapKey(kScanZ);
    frames(3);
    backend.TapKey(kScanY);
    backend.SetKey(kScanLeftCtrl, false);
    frames(3);
    backend.TypeText("]]]");
    backend.TurnWheel(2);
    backend.SetPointer(platform::PicturePoint{100, 380});
    backend.SetMouseButton(true);
    frames(4);
    backend.SetPointer(platform::PicturePoint{160, 400});
    frames(4);
    backend.SetMouseButton(false);
    backend.TapKey(kScanPause);
    frames(10);
    backend.TapKey(kScanF6);
    frames(3);
    backend.TapKey(kScanF5);
    frames(4);
    backend.TapKey(kScanTab);
    frames(30);
    backend.TapKey(kScanTab);
    backend.TypeText("Z");
    frames(kSandboxScriptFrames - 131);
}

// The script run to its end with its last frame hashed (requestCheckpoint() is called before that
// frame), as a recording that is finished then needs; frame() runs one frame.
template <class RunFrame, class RequestCheckpoint>
void PlaySandboxScriptToItsEnd(platform::HeadlessBackend& backend, RunFrame frame, RequestCheckpoint requestCheckpoint)
{
    int done = 0;
    PlaySandboxScript(backend, [&](int frames) {
        for (int k = 0; k < frames; ++k) {
            if (++done == kSandboxScriptFrames)
                requestCheckpoint();
            frame();
        }
    });
}
