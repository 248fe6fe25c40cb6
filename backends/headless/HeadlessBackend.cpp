/*
 * Answers the backend calls from plain members that the caller sets and reads through the
 * accessors. Input gathers in input_ and leaves through PollInput, while Present keeps a copy of
 * the picture for inspection. OpenWindow has to come before StartDisplay and ShowFullScreen, which
 * both report failure without it.
 */
#include "backends/headless/HeadlessBackend.h"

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
    // A second claim on the same object fails too, even with another key, since one flag stands
    // for them all.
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
    // A lost display leaves the last picture and the count as they were.
    if (displayLost_)
        return PresentResult::Lost;
    presented_.resize(static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
    for (int y = 0; y < kScreenHeight; ++y) {
        // The pitch counts bytes, so the row is found through a byte pointer: at a pitch of 1408,
        // row 2 starts 2816 bytes in, but at element 1280 of the packed copy.
        const auto* row = reinterpret_cast<const std::uint16_t*>(reinterpret_cast<const unsigned char*>(picture) +
                                                                 std::ptrdiff_t{y} * pitch);
        std::copy_n(row, kScreenWidth, presented_.begin() + std::ptrdiff_t{y} * kScreenWidth);
    }
    ++presentCount_;
    return PresentResult::Shown;
}

void HeadlessBackend::PollInput(InputSnapshot& snapshot)
{
    // Text typed while unwanted is dropped, not kept for a later poll.
    if (typedTextWanted_)
        input_.Type(typed_);
    typed_.clear();
    input_.Take(snapshot);
    snapshot.DisplayLost = displayLost_;
}

bool HeadlessBackend::CaptureMouse(bool capture)
{
    if (capture)
        input_.ForgetMotion();
    mouseCaptured_ = capture;
    return true;
}

void HeadlessBackend::ShowMessageBox(std::string_view title, std::string_view text, int /*exitCode*/)
{
    boxes_.emplace_back(title, text);
}

void HeadlessBackend::SetKey(std::uint8_t scanCode, bool down)
{
    if (down)
        input_.KeyDown(scanCode);
    else
        input_.KeyUp(scanCode);
}

void HeadlessBackend::TapKey(std::uint8_t scanCode, int times)
{
    for (int tap = 0; tap < times; ++tap) {
        input_.KeyDown(scanCode);
        input_.KeyUp(scanCode);
    }
}

void HeadlessBackend::SetMouseButton(bool pressed, int button)
{
    if (pressed)
        input_.ButtonDown(button);
    else
        input_.ButtonUp(button);
}

} // namespace platform
