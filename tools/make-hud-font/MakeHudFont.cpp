// make-hud-font: bakes the HUD font atlas (data/hud-font.atlas) from DejaVu Sans Mono as SDL2_ttf
// renders it, so that the programs draw the HUD without a font library and every target shows the
// same pixels. The layout of the atlas is described in platform/text/HudFont.h.
//
// Usage: make-hud-font [--font PATH.ttf] --out PATH.atlas

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "os/AtomicFile.h"
#include "platform/text/HudFont.h"
#include "tools/make-hud-font/TtfHudFont.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr std::string_view kUsage =
    "usage: make-hud-font [--font PATH.ttf] --out PATH.atlas\n"
    "Bakes the 256 Windows-1252 codes of the HUD font (default: DejaVu Sans Mono, Debian's\n"
    "fonts-dejavu-core), as SDL2_ttf draws them at 13 points, into an atlas of coverage bytes.\n";

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Options {
    std::string FontPath = hudfont::kDefaultFontPath;
    std::string OutPath;
};

Options ParseArguments(std::span<char* const> arguments)
{
    Options options;
    bool fontGiven = false;
    for (std::size_t i = 0; i < arguments.size(); i += 2) {
        const std::string_view name = arguments[i];
        if (name != "--font" && name != "--out")
            throw UsageError("unknown argument '" + std::string(name) + "'");
        if (i + 1 >= arguments.size() || std::string_view(arguments[i + 1]).empty())
            throw UsageError(std::string(name) + " needs a path");
        std::string& slot = name == "--font" ? options.FontPath : options.OutPath;
        if ((name == "--font" && fontGiven) || (name == "--out" && !options.OutPath.empty()))
            throw UsageError(std::string(name) + " given twice");
        fontGiven = fontGiven || name == "--font";
        slot = arguments[i + 1];
    }
    if (options.OutPath.empty())
        throw UsageError("--out is required");
    return options;
}

struct Atlas {
    std::vector<std::uint8_t> Bytes;
    std::vector<int> EmptyCodes; // codes that take no room
};

// Each code on its own as SDL2_ttf draws it. A monospaced font gives every code the same cell,
// and SDL2_ttf lays a text's codes side by side without overlap, so the cells of single codes
// make up every text; the atlas's test checks that against SDL2_ttf for every pair of codes.
Atlas Bake(const hudfont::TtfHudFont& font)
{
    std::vector<std::optional<hudfont::ShadedText>> cells(platform::hud_atlas::kCodeCount);
    int cellWidth = 0;
    for (int code = 1; code < static_cast<int>(cells.size()); ++code) {
        hudfont::ShadedText shaded = font.Render(std::string(1, static_cast<char>(code)));
        if (shaded.Width == 0)
            continue;
        if (cellWidth == 0)
            cellWidth = shaded.Width;
        if (shaded.Width != cellWidth || shaded.Height != font.LineHeight())
            throw std::runtime_error("code " + std::to_string(code) + " is " + std::to_string(shaded.Width) + " x " +
                                     std::to_string(shaded.Height) + " pixels, not one cell of " +
                                     std::to_string(cellWidth) + " x " + std::to_string(font.LineHeight()) +
                                     ": the font is not monospaced");
        cells[static_cast<std::size_t>(code)] = std::move(shaded);
    }
    const int cellHeight = font.LineHeight();
    if (cellWidth == 0 || cellWidth > 255 || cellHeight <= 0 || cellHeight > 255)
        throw std::runtime_error("the font's cells (" + std::to_string(cellWidth) + " x " + std::to_string(cellHeight) +
                                 ") do not fit the atlas");

    Atlas atlas;
    atlas.Bytes.assign(std::begin(platform::hud_atlas::kMagic), std::end(platform::hud_atlas::kMagic));
    atlas.Bytes.insert(atlas.Bytes.end(), {platform::hud_atlas::kVersion, static_cast<std::uint8_t>(cellWidth),
                                           static_cast<std::uint8_t>(cellHeight), 0});
    for (std::size_t code = 0; code < cells.size(); ++code) {
        atlas.Bytes.push_back(cells[code] ? static_cast<std::uint8_t>(cellWidth) : 0);
        if (!cells[code])
            atlas.EmptyCodes.push_back(static_cast<int>(code));
    }
    const std::vector<std::uint8_t> blank(static_cast<std::size_t>(cellWidth * cellHeight), 0);
    for (const auto& cell : cells) {
        const std::vector<std::uint8_t>& levels = cell ? cell->Levels : blank;
        atlas.Bytes.insert(atlas.Bytes.end(), levels.begin(), levels.end());
    }
    const platform::HudFont check(atlas.Bytes); // raises if the layout came out wrong
    return atlas;
}

std::string Hex(int code)
{
    char text[8];
    std::snprintf(text, sizeof text, " 0x%02X", code);
    return text;
}

void Run(const Options& options)
{
    const hudfont::TtfHudFont font(options.FontPath);
    const Atlas atlas = Bake(font);
    // Whole or not at all: never half an atlas for the build to compile in, and a failed run keeps
    // the old one.
    os::WriteFileAtomically(options.OutPath, atlas.Bytes);
    std::cout << "make-hud-font: wrote " << atlas.Bytes.size() << " bytes (cells of " << static_cast<int>(atlas.Bytes[5])
              << " x " << static_cast<int>(atlas.Bytes[6]) << ") to " << options.OutPath << '\n';
    std::string empty;
    for (const int code : atlas.EmptyCodes)
        empty += Hex(code);
    std::cout << "make-hud-font: codes that draw nothing:" << empty << '\n';
}

} // namespace

int main(int argc, char** argv)
{
    const std::span<char* const> arguments(argv + 1, static_cast<std::size_t>(std::max(argc - 1, 0)));
    if (std::any_of(arguments.begin(), arguments.end(),
                    [](std::string_view argument) { return argument == "--help" || argument == "-h"; })) {
        std::cout << kUsage;
        return 0;
    }
    try {
        Run(ParseArguments(arguments));
        return 0;
    } catch (const UsageError& error) {
        std::cerr << "make-hud-font: " << error.what() << '\n' << kUsage;
        return kExitUsage;
    } catch (const std::exception& error) {
        std::cerr << "make-hud-font: " << error.what() << '\n';
        return kExitFailure;
    }
}
