#pragma once
// The in-memory target: no window, input fed by the caller, a switch that makes the display lost,
// and a record of what the program did (pictures presented, text drawn, cursor, message boxes).
// Used by the tests and by the windowless renderer, under DxAdapter as every target.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "shell/platform/Backend.h"
#include "shell/platform/text/HudFont.h"

namespace platform {

struct TTextCall {
    int X, Y;
    ColourRef Background, Foreground;
    std::string Text;
};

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
    // The in-memory display has no connection that could break.
    void SetDisplayLossHandler(DisplayLossHandler /*handler*/) override {}
    PresentResult Present(const std::uint16_t* picture, int pitch) override;
    void DrawText(std::uint16_t* picture, int pitch, int x, int y, std::string_view text, ColourRef background,
                  ColourRef foreground) override;
    void PollInput(PolledInput& input) override;
    bool CaptureMouse(bool capture) override;
    void ShowCursor(bool show) override { cursorCount_ += show ? 1 : -1; }
    void WantTypedText(bool want) override { typedTextWanted_ = want; }
    void ShowMessageBox(std::string_view title, std::string_view text, int exitCode) override;

    // --- what the caller (a test, the renderer) controls
    void SetKey(std::uint8_t scanCode, bool down) { keys_[scanCode] = down ? 0x80 : 0x00; }
    void MoveMouse(std::int32_t dx, std::int32_t dy);
    void SetMouseButton(bool pressed) { mouseButton_ = pressed ? 0x80 : 0x00; }
    // Characters typed (Windows-1252), handed out with the next poll while they are wanted.
    void TypeText(std::string_view text) { typed_ += text; }
    void SetDisplayLost(bool lost) { displayLost_ = lost; }
    void SetOtherInstanceRunning(bool running) { otherInstance_ = running; }
    void PostCloseRequest() { closeRequested_ = true; }
    // Draw text for real; otherwise it is only recorded.
    void SetDrawText(bool draw) { drawText_ = draw; }

    // --- what the caller can read
    int PresentCount() const { return presentCount_; }
    // The last picture presented, 640 x 480 words, row after row without padding.
    const std::vector<std::uint16_t>& PresentedPicture() const { return presented_; }
    const std::vector<TTextCall>& TextCalls() const { return textCalls_; }
    int CursorShowCount() const { return cursorCount_; }
    bool WindowCreated() const { return windowOpen_; }
    bool FullScreen() const { return fullScreen_; }
    bool MouseCaptured() const { return mouseCaptured_; }
    bool TypedTextWanted() const { return typedTextWanted_; }
    const std::vector<std::pair<std::string, std::string>>& MessageBoxes() const { return boxes_; }

private:
    std::array<std::uint8_t, 256> keys_{};
    std::int32_t mouseDx_ = 0, mouseDy_ = 0;
    std::uint8_t mouseButton_ = 0;
    std::string typed_;
    bool typedTextWanted_ = false;
    bool displayLost_ = false;
    bool otherInstance_ = false;
    bool instanceClaimed_ = false;
    bool closeRequested_ = false;
    bool drawText_ = true;
    bool windowOpen_ = false;
    bool fullScreen_ = false;
    bool mouseCaptured_ = false;
    int cursorCount_ = 0;
    int presentCount_ = 0;
    std::vector<std::uint16_t> presented_;
    std::vector<TTextCall> textCalls_;
    std::vector<std::pair<std::string, std::string>> boxes_;
    HudFont font_;
};

} // namespace platform
