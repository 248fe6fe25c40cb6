/*
 * Stands in for window, display and input devices in memory. Present copies the picture, text and
 * message boxes are recorded, and what the caller sets through the control methods reaches the
 * program at the next PollInput. OpenWindow has to come before StartDisplay and ShowFullScreen,
 * which fail without it.
 */
#include "shell/platform/headless/HeadlessBackend.h"

#include <algorithm>

namespace platform {

HeadlessBackend::HeadlessBackend() = default;
HeadlessBackend::~HeadlessBackend() = default;

bool HeadlessBackend::InstanceRunning(std::string_view /*key*/)
{
    return otherInstance_ || instanceClaimed_;
}

bool HeadlessBackend::ClaimInstance(std::string_view /*key*/)
{
    if (otherInstance_ || instanceClaimed_)
        return false;
    instanceClaimed_ = true;
    return true;
}

bool HeadlessBackend::OpenWindow(std::string_view /*title*/)
{
    windowOpen_ = true;
    return true;
}

DisplayStart HeadlessBackend::StartDisplay()
{
    return windowOpen_ ? DisplayStart::Ready : DisplayStart::Failed;
}

bool HeadlessBackend::ShowFullScreen()
{
    fullScreen_ = windowOpen_;
    return fullScreen_;
}

PresentResult HeadlessBackend::Present(const std::uint16_t* picture, int pitch)
{
    // A lost display keeps the previous picture and the present count.
    if (displayLost_)
        return PresentResult::Lost;
    presented_.resize(static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
    for (int y = 0; y < kScreenHeight; ++y) {
        // pitch counts bytes, so the step is made on a byte pointer. With a pitch of 1408, row 2
        // starts 2816 bytes in and lands at word 1280 of the unpadded copy.
        const auto* row = reinterpret_cast<const std::uint16_t*>(reinterpret_cast<const unsigned char*>(picture) +
                                                                 std::ptrdiff_t{y} * pitch);
        std::copy_n(row, kScreenWidth, presented_.begin() + std::ptrdiff_t{y} * kScreenWidth);
    }
    ++presentCount_;
    return PresentResult::Shown;
}

void HeadlessBackend::DrawText(std::uint16_t* picture, int pitch, int x, int y, std::string_view text,
                               ColourRef background, ColourRef foreground)
{
    textCalls_.push_back(TTextCall{x, y, background, foreground, std::string(text)});
    if (drawText_)
        font_.Draw(picture, pitch, kScreenWidth, kScreenHeight, x, y, text, background, foreground);
}

void HeadlessBackend::PollInput(PolledInput& input)
{
    // Keys and button are levels and stay set for later polls; motion, text and the close request
    // are handed out once.
    for (std::size_t code = 0; code < keys_.size(); ++code)
        input.Keys[code] |= keys_[code];
    input.MotionX += mouseDx_;
    input.MotionY += mouseDy_;
    mouseDx_ = mouseDy_ = 0;
    input.Button |= mouseButton_;
    if (typedTextWanted_)
        input.Text += typed_;
    // Cleared even when text is not wanted, so that old typing does not turn up once it is.
    typed_.clear();
    input.CloseRequested = input.CloseRequested || closeRequested_;
    closeRequested_ = false;
    input.DisplayLost = displayLost_;
}

bool HeadlessBackend::CaptureMouse(bool capture)
{
    mouseCaptured_ = capture;
    return true;
}

void HeadlessBackend::ShowMessageBox(std::string_view title, std::string_view text, int /*exitCode*/)
{
    boxes_.emplace_back(title, text);
}

void HeadlessBackend::MoveMouse(std::int32_t dx, std::int32_t dy)
{
    mouseDx_ += dx;
    mouseDy_ += dy;
}

} // namespace platform
