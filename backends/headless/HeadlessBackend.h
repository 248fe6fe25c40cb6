#pragma once
// The in-memory target: no window, input fed by the caller, a switch that makes the display lost,
// and a record of what the program did (pictures presented, cursor, message boxes).
// Used by the tests and by the windowless renderer, under DxAdapter as every target.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Backend.h"
#include "platform/InputState.h"

namespace platform {

class HeadlessBackend final : public Backend {
public:
    // Rows padded beyond 1280 bytes, for an adapter whose surfaces should show code that ignores
    // the pitch.
    static constexpr int kPaddedPitch = 1408;

    HeadlessBackend();
    ~HeadlessBackend();

    bool InstanceRunning(std::string_view key) override;
    bool ClaimInstance(std::string_view key) override;
    bool OpenWindow(std::string_view title) override;
    DisplayStart StartDisplay() override;
    bool ShowFullScreen() override;
    void Hide() override { fullScreen_ = false; }
    // The in-memory display has no connection that could break: SetDisplayLossHandler is the
    // Backend's default.
    PresentResult Present(const std::uint16_t* picture, int pitch) override;
    void PollInput(InputSnapshot& snapshot) override;
    bool CaptureMouse(bool capture) override;
    void ShowCursor(bool show) override { cursorCount_ += show ? 1 : -1; }
    void WantTypedText(bool want) override { typedTextWanted_ = want; }
    void ShowMessageBox(std::string_view title, std::string_view text, int exitCode) override;

    // --- what the caller (a test, the renderer) controls
    void SetKey(std::uint8_t scanCode, bool down);
    // The key goes down and up again, times times, before the next poll.
    void TapKey(std::uint8_t scanCode, int times = 1);
    void MoveMouse(std::int32_t dx, std::int32_t dy) { input_.Motion(dx, dy); }
    // A button (0 the left, 1 the right, 2 the middle one) goes down or up.
    void SetMouseButton(bool pressed, int button = 0);
    // The wheel turned by notches (away from the user positive) before the next poll.
    void TurnWheel(std::int32_t notches) { input_.Wheel(notches); }
    // The pointer over the picture (nullopt: away from it).
    void SetPointer(std::optional<PicturePoint> point) { input_.PointerAt(point); }
    // Characters typed (Windows-1252), handed out with the next poll while they are wanted.
    void TypeText(std::string_view text) { typed_ += text; }
    void SetDisplayLost(bool lost) { displayLost_ = lost; }
    void SetOtherInstanceRunning(bool running) { otherInstance_ = running; }
    void PostCloseRequest() { input_.RequestClose(); }

    // --- what the caller can read
    int PresentCount() const { return presentCount_; }
    // The last picture presented, 640 x 480 words, row after row without padding.
    const std::vector<std::uint16_t>& PresentedPicture() const { return presented_; }
    int CursorShowCount() const { return cursorCount_; }
    bool WindowCreated() const { return windowOpen_; }
    bool FullScreen() const { return fullScreen_; }
    bool MouseCaptured() const { return mouseCaptured_; }
    bool TypedTextWanted() const { return typedTextWanted_; }
    const std::vector<std::pair<std::string, std::string>>& MessageBoxes() const { return boxes_; }

private:
    InputState input_;
    std::string typed_;
    bool typedTextWanted_ = false;
    bool displayLost_ = false;
    bool otherInstance_ = false;
    bool instanceClaimed_ = false;
    bool windowOpen_ = false;
    bool fullScreen_ = false;
    bool mouseCaptured_ = false;
    int cursorCount_ = 0;
    int presentCount_ = 0;
    std::vector<std::uint16_t> presented_;
    std::vector<std::pair<std::string, std::string>> boxes_;
};

} // namespace platform
