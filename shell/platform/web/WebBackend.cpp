#include "shell/platform/web/WebBackend.h"

#include <array>
#include <string>

#include "runtime/Windows1252.h"
#include "shell/platform/PixelFormat.h"
#include "shell/platform/web/KeyCodes.h"

// The page's side, web/dxtest-library.js.
extern "C" {
void dxweb_present(const std::uint32_t* rgba);
void dxweb_show_error(const char* title, const char* text);
void dxweb_set_title(const char* title);
void dxweb_leave_full_screen();
}

namespace platform {

namespace {

constexpr std::uint32_t kColourCount = 1U << 15U;

// The canvas takes bytes R, G, B, A; read as a little-endian word that is 0xAABBGGRR.
std::uint32_t CanvasWord(std::uint16_t pixel)
{
    const Rgb8 colour = WidenPixel(pixel);
    return 0xFF000000U | (std::uint32_t{colour.Blue} << 16U) | (std::uint32_t{colour.Green} << 8U) | colour.Red;
}

} // namespace

// The colour table is computed here rather than stored: 128 KB less to download.
WebBackend::WebBackend(int frameLimit)
    : frameLimit_(frameLimit), colourOf_(kColourCount),
      canvas_(static_cast<std::size_t>(kScreenWidth) * kScreenHeight)
{
    for (std::uint32_t pixel = 0; pixel < kColourCount; ++pixel)
        colourOf_[pixel] = CanvasWord(static_cast<std::uint16_t>(pixel));
}

bool WebBackend::OpenWindow(std::string_view title)
{
    dxweb_set_title(std::string(title).c_str());
    return true;
}

void WebBackend::Hide()
{
    // The canvas keeps the last picture: the page shows it under its message that the program
    // has ended.
    dxweb_leave_full_screen();
}

PresentResult WebBackend::Present(const std::uint16_t* picture, int pitch)
{
    std::uint32_t* target = canvas_.data();
    for (int y = 0; y < kScreenHeight; ++y) {
        const auto* row = reinterpret_cast<const std::uint16_t*>(reinterpret_cast<const unsigned char*>(picture) +
                                                                 std::ptrdiff_t{y} * pitch);
        for (int x = 0; x < kScreenWidth; ++x)
            *target++ = colourOf_[row[x] & 0x7FFFU];
    }
    dxweb_present(canvas_.data());
    ++presented_;
    return PresentResult::Shown;
}

void WebBackend::PollInput(InputSnapshot& snapshot)
{
    input_.Take(snapshot);
    // This poll begins the last frame of a limited run: it ends once that frame is shown.
    if (frameLimit_ > 0 && presented_ + 1 >= frameLimit_)
        snapshot.CloseRequested = true;
}

void WebBackend::WantTypedText(bool want)
{
    typedTextWanted_ = want;
    if (!want)
        input_.ForgetText();
}

void WebBackend::ShowMessageBox(std::string_view title, std::string_view text, int /*exitCode*/)
{
    dxweb_show_error(std::string(title).c_str(), std::string(text).c_str());
}

bool WebBackend::KeyEvent(std::string_view code, bool down)
{
    const std::uint8_t scanCode = Set1ScanCodeOfKey(code);
    if (scanCode == 0)
        return false;
    if (down)
        input_.KeyDown(scanCode);
    else
        input_.KeyUp(scanCode);
    return true;
}

void WebBackend::MouseMotion(std::int32_t dx, std::int32_t dy)
{
    input_.Motion(dx, dy);
}

void WebBackend::MouseButton(int button, bool down)
{
    if (down)
        input_.ButtonDown(button);
    else
        input_.ButtonUp(button);
}

void WebBackend::TypedText(std::string_view utf8)
{
    if (typedTextWanted_)
        input_.Type(windows1252::FromTypedUtf8(utf8));
}

void WebBackend::ReleaseAll()
{
    input_.ReleaseAll();
}

} // namespace platform
