#pragma once
// A sandbox session as a user plays it, scripted through the headless backend: pours at the
// pointer and by the mouse's motion, typed letters with Enter, quick Backspaces, Delete, undo and
// redo, a wider brush, a pause with a step, and Tab to the title and back. Replays record it and
// play it on every target.

#include <cstdint>

#include "world/engine/ScanCodes.h"
#include "world/scene/Palette.h"
#include "backends/headless/HeadlessBackend.h"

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

// A session with every tool of the sandbox: colours chosen by F2, Shift+F2 and the palette's
// strip, pours and letters in them, erasing strokes (one across a mass, one that takes a mass
// whole, one while the flow stands), masses taken away by the middle button and by Alt with
// button 0, and undo and redo of those.
constexpr int kToolsScriptFrames = 180;

template <class RunFrames>
void PlayToolsScript(platform::HeadlessBackend& backend, RunFrames frames)
{
    constexpr int kRight = 1;
    constexpr int kMiddle = 2;
    const auto at = [&](int x, int y) { backend.SetPointer(platform::PicturePoint{x, y}); };
    at(100, 100);
    backend.SetMouseButton(true);
    frames(3);
    at(300, 120);
    frames(3);
    backend.SetMouseButton(false);
    backend.TapKey(kScanF2, 3); // yellow
    at(200, 250);
    frames(2);
    backend.SetMouseButton(true);
    frames(4);
    backend.SetMouseButton(false);
    frames(1);
    at(kStreifenLinks + 8, kStreifenOben + 8 * kFeldAbstand + 5); // the strip's eighth colour: pink
    backend.SetMouseButton(true);
    frames(2);
    backend.SetMouseButton(false);
    at(100, 330);
    frames(1);
    backend.TypeText("Farbe"); // in pink
    frames(1);
    backend.SetKey(kScanLeftShift, true);
    backend.TapKey(kScanF2); // back to magenta
    frames(2);
    backend.SetKey(kScanLeftShift, false);
    backend.TypeText("!");
    frames(10);
    at(200, 60); // an erasing stroke across the first pour
    backend.SetMouseButton(true, kRight);
    frames(2);
    at(210, 160);
    frames(3);
    backend.SetMouseButton(false, kRight);
    frames(5);
    at(200, 250); // the yellow mass goes
    backend.SetMouseButton(true, kMiddle);
    frames(2);
    backend.SetMouseButton(false, kMiddle);
    frames(5);
    at(450, 200); // a pour, then Alt and button 0 on it
    backend.SetMouseButton(true);
    frames(3);
    backend.SetMouseButton(false);
    frames(3);
    backend.SetKey(kScanLeftAlt, true);
    backend.SetMouseButton(true);
    frames(2);
    backend.SetMouseButton(false);
    backend.SetKey(kScanLeftAlt, false);
    frames(5);
    backend.SetKey(kScanLeftCtrl, true);
    backend.TapKey(kScanZ); // the mass comes back
    frames(3);
    backend.TapKey(kScanY); // and goes again
    backend.SetKey(kScanLeftCtrl, false);
    frames(3);
    at(500, 400); // a small pour erased whole by a wider brush
    backend.SetMouseButton(true);
    frames(1);
    backend.SetMouseButton(false);
    backend.TypeText("]]]]]]");
    frames(2);
    backend.SetMouseButton(true, kRight);
    frames(2);
    backend.SetMouseButton(false, kRight);
    frames(5);
    backend.TapKey(kScanPause); // erasing while the flow stands, then a step
    frames(2);
    at(100, 340);
    backend.SetMouseButton(true, kRight);
    frames(1);
    at(250, 350);
    frames(2);
    backend.SetMouseButton(false, kRight);
    backend.TapKey(kScanF6);
    frames(3);
    backend.SetKey(kScanLeftCtrl, true);
    backend.TapKey(kScanZ);
    frames(2);
    backend.SetKey(kScanLeftCtrl, false);
    backend.TapKey(kScanF5);
    frames(kToolsScriptFrames - 85);
}

// The tools' script run to its end with its last frame hashed, as PlaySandboxScriptToItsEnd does.
template <class RunFrame, class RequestCheckpoint>
void PlayToolsScriptToItsEnd(platform::HeadlessBackend& backend, RunFrame frame, RequestCheckpoint requestCheckpoint)
{
    int done = 0;
    PlayToolsScript(backend, [&](int frames) {
        for (int k = 0; k < frames; ++k) {
            if (++done == kToolsScriptFrames)
                requestCheckpoint();
            frame();
        }
    });
}
