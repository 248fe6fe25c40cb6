#include "backends/web/WebBackend.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "runtime/Windows1252.h"
#include "platform/PixelFormat.h"
#include "backends/web/KeyCodes.h"

// The page's side, web/dxtest-library.js.
extern "C" {
void dxweb_present(const void* picture, int firstRow, int rows);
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

// Pixels converted together where a row has changed: a mass covers only part of its rows.
constexpr int kGroup = 16;
static_assert(kScreenWidth % kGroup == 0);

// Whether two runs of `pixels` pixels (a multiple of four) differ anywhere: compared four pixels a
// word, with no early exit, so that the compiler compares them in vectors.
bool PixelsDiffer(const std::uint16_t* row, const std::uint16_t* other, int pixels)
{
    constexpr int kPixelsPerWord = sizeof(std::uint64_t) / sizeof(std::uint16_t);
    std::uint64_t differences = 0;
    for (int x = 0; x < pixels; x += kPixelsPerWord) {
        std::uint64_t word;
        std::uint64_t otherWord;
        std::memcpy(&word, row + x, sizeof word);
        std::memcpy(&otherWord, other + x, sizeof otherWord);
        differences |= word ^ otherWord;
    }
    return differences != 0;
}

} // namespace

// The colour table is computed here rather than stored: 128 KB less to download.
const std::vector<std::uint32_t>& CanvasPalette()
{
    static const std::vector<std::uint32_t> palette = [] {
        std::vector<std::uint32_t> words(kColourCount);
        for (std::uint32_t pixel = 0; pixel < kColourCount; ++pixel)
            words[pixel] = CanvasWord(static_cast<std::uint16_t>(pixel));
        return words;
    }();
    return palette;
}

WebBackend::WebBackend(int frameLimit, PictureForm form)
    : frameLimit_(frameLimit), form_(form), shown_(static_cast<std::size_t>(kScreenWidth) * kScreenHeight)
{
    if (form_ == PictureForm::CanvasBytes)
        canvas_.resize(shown_.size());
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

// Most of the picture is the same background frame after frame: only the rows that changed since
// the last frame shown are looked into, and only their groups of pixels that changed are taken
// (and, for a 2D canvas, converted); each band of changed rows goes to the page (whose canvas keeps
// the rest) by itself: the HUD's lines and the masses lie in bands far apart. The first frame takes
// every pixel.
PresentResult WebBackend::Present(const std::uint16_t* picture, int pitch)
{
    const bool converted = form_ == PictureForm::CanvasBytes;
    const std::uint32_t* palette = CanvasPalette().data();
    const void* handedOver = converted ? static_cast<const void*>(canvas_.data()) : shown_.data();
    const bool everyPixel = presented_ == 0;
    int bandStart = -1; // the first row of the band of changed rows being gathered, or none
    for (int y = 0; y < kScreenHeight; ++y) {
        const auto* row = reinterpret_cast<const std::uint16_t*>(reinterpret_cast<const unsigned char*>(picture) +
                                                                 std::ptrdiff_t{y} * pitch);
        const std::size_t start = static_cast<std::size_t>(y) * kScreenWidth;
        std::uint16_t* shownRow = &shown_[start];
        if (!everyPixel && !PixelsDiffer(row, shownRow, kScreenWidth)) {
            if (bandStart >= 0)
                dxweb_present(handedOver, bandStart, y - bandStart);
            bandStart = -1;
            continue;
        }
        for (int group = 0; group < kScreenWidth; group += kGroup) {
            if (!everyPixel && !PixelsDiffer(row + group, shownRow + group, kGroup))
                continue;
            std::copy_n(row + group, kGroup, shownRow + group);
            if (converted)
                for (int x = group; x < group + kGroup; ++x)
                    canvas_[start + x] = palette[row[x] & 0x7FFFU];
        }
        if (bandStart < 0)
            bandStart = y;
    }
    if (bandStart >= 0)
        dxweb_present(handedOver, bandStart, kScreenHeight - bandStart);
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
