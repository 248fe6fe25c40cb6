// make-icon: the programs' icon, cut out of the program's own picture. It builds the title scene
// on the in-memory backend as the program does, runs it a few frames so that the first letter has
// begun to flow, and keeps exactly the cells that letter's mass owns (everything else is
// transparent), in a square around its box. From that one picture it writes
//   dxtest.svg                      every cell as a square, one path per colour (scales freely)
//   dxtest-16.png ... dxtest-256.png the square scaled to 16, 32, 48, 64, 128 and 256 pixels
//   dxtest.ico                      16, 32, 48 and 256 pixels as PNG images, for the Windows programs
//
// Usage: make-icon --font PATH --out DIR

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "diagnostics/UnsichtbareFehler.h"
#include "world/masses/Schattierungen.h"
#include "world/masses/SpielMassen_Macro.h"
#include "os/AtomicFile.h"
#include "world/scene/Menu1.h"
#include "shell/Shell.h"
#include "platform/DxAdapter.h"
#include "backends/headless/HeadlessBackend.h"

namespace {

// The scene the icon is cut from: seed 42 (the README's pictures), the title's first letter "D"
// after 20 frames, when its edges have softened but it still reads as a letter.
constexpr std::uint32_t kSeed = 42;
constexpr int kFrames = 20;
constexpr unsigned char kLetter = 'D';
constexpr int kMargin = 2; // transparent cells around the letter's box
constexpr int kPngSizes[] = {16, 32, 48, 64, 128, 256};
constexpr int kIcoSizes[] = {16, 32, 48, 256};

struct Rgba {
    std::uint8_t Red = 0, Green = 0, Blue = 0, Alpha = 0;
};

struct Picture {
    int Size = 0; // square
    std::vector<Rgba> Pixels;
    Rgba& At(int x, int y) { return Pixels[static_cast<std::size_t>(y * Size + x)]; }
    const Rgba& At(int x, int y) const { return Pixels[static_cast<std::size_t>(y * Size + x)]; }
};

// Five bits widened to eight as the display does: the top bits repeated below.
std::uint8_t Widen(unsigned five) { return static_cast<std::uint8_t>((five << 3U) | (five >> 2U)); }

// The letter's cells in a square around its box, the rest transparent.
Picture CutOutLetter(const TMasseEngine& engine, std::span<const std::uint16_t> picture)
{
    const TMasse* letter = nullptr;
    for (const TMasse* masse : engine.Massen)
        if (masse != nullptr && masse->Grundmasse() != nullptr &&
            masse->Grundmasse()->Formmatrix() == Schrift[kLetter].get()) {
            letter = masse;
            break;
        }
    if (letter == nullptr)
        throw std::runtime_error("the title has no letter mass for the icon");
    const TBereich& box = letter->Bereich;
    const int width = box.Right - box.Left + 1;
    const int height = box.Bottom - box.Top + 1;
    Picture cut;
    cut.Size = std::max(width, height) + 2 * kMargin;
    cut.Pixels.resize(static_cast<std::size_t>(cut.Size) * static_cast<std::size_t>(cut.Size));
    const int left = box.Left - (cut.Size - width) / 2;
    const int top = box.Top - (cut.Size - height) / 2;
    for (int y = 0; y < cut.Size; ++y)
        for (int x = 0; x < cut.Size; ++x) {
            const int column = left + x;
            const int row = top + y;
            if (column < 0 || row < 0 || column >= kGridWidth || row >= kGridHeight ||
                engine.Zelle(column, row).Besitzer != letter->Nummer)
                continue;
            const std::uint16_t pixel = picture[static_cast<std::size_t>(row * kGridWidth + column)];
            cut.At(x, y) = {Widen((pixel >> 10U) & 31U), Widen((pixel >> 5U) & 31U), Widen(pixel & 31U), 255};
        }
    return cut;
}

// Each target pixel averages the source area it covers (weighted by how much of each source pixel
// falls inside), colours weighted by their opacity: sharp squares when enlarging, smooth when
// shrinking, no dark fringe from the transparent cells.
Picture Scale(const Picture& source, int size)
{
    Picture scaled;
    scaled.Size = size;
    scaled.Pixels.resize(static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
    const double step = static_cast<double>(source.Size) / size;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            double red = 0, green = 0, blue = 0, alpha = 0;
            const double x0 = x * step, x1 = (x + 1) * step, y0 = y * step, y1 = (y + 1) * step;
            for (int sy = static_cast<int>(y0); sy < y1 && sy < source.Size; ++sy)
                for (int sx = static_cast<int>(x0); sx < x1 && sx < source.Size; ++sx) {
                    const double weight = (std::min<double>(sx + 1, x1) - std::max<double>(sx, x0)) *
                                          (std::min<double>(sy + 1, y1) - std::max<double>(sy, y0));
                    const Rgba& pixel = source.At(sx, sy);
                    const double opaque = weight * pixel.Alpha / 255.0;
                    red += opaque * pixel.Red;
                    green += opaque * pixel.Green;
                    blue += opaque * pixel.Blue;
                    alpha += opaque;
                }
            if (alpha <= 0)
                continue;
            auto byte = [](double value) { return static_cast<std::uint8_t>(std::clamp(value + 0.5, 0.0, 255.0)); };
            scaled.At(x, y) = {byte(red / alpha), byte(green / alpha), byte(blue / alpha),
                               byte(alpha / (step * step) * 255.0)};
        }
    return scaled;
}

std::vector<std::uint8_t> EncodePng(const Picture& picture)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        throw std::runtime_error("libpng could not start");
    }
    std::vector<std::uint8_t> bytes;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng could not encode the icon");
    }
    png_set_write_fn(
        png, &bytes,
        [](png_structp writer, png_bytep data, png_size_t length) {
            auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(writer));
            out->insert(out->end(), data, data + length);
        },
        nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.Size), static_cast<png_uint_32>(picture.Size), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    for (int y = 0; y < picture.Size; ++y) {
        const Rgba* row = &picture.At(0, y);
        png_write_row(png, reinterpret_cast<png_const_bytep>(row));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

void AppendLittleEndian(std::vector<std::uint8_t>& bytes, std::uint32_t value, int count)
{
    for (int i = 0; i < count; ++i)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// An icon file of PNG images: the header, one directory entry per image, then the images.
std::vector<std::uint8_t> EncodeIco(const std::vector<std::vector<std::uint8_t>>& pngs, std::span<const int> sizes)
{
    std::vector<std::uint8_t> bytes;
    AppendLittleEndian(bytes, 0, 2); // reserved
    AppendLittleEndian(bytes, 1, 2); // an icon
    AppendLittleEndian(bytes, static_cast<std::uint32_t>(pngs.size()), 2);
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * pngs.size());
    for (std::size_t i = 0; i < pngs.size(); ++i) {
        const auto side = static_cast<std::uint32_t>(sizes[i] == 256 ? 0 : sizes[i]); // 0 stands for 256
        AppendLittleEndian(bytes, side, 1);
        AppendLittleEndian(bytes, side, 1);
        AppendLittleEndian(bytes, 0, 1); // no palette
        AppendLittleEndian(bytes, 0, 1);
        AppendLittleEndian(bytes, 1, 2);  // planes
        AppendLittleEndian(bytes, 32, 2); // bits a pixel
        AppendLittleEndian(bytes, static_cast<std::uint32_t>(pngs[i].size()), 4);
        AppendLittleEndian(bytes, offset, 4);
        offset += static_cast<std::uint32_t>(pngs[i].size());
    }
    for (const std::vector<std::uint8_t>& png : pngs)
        bytes.insert(bytes.end(), png.begin(), png.end());
    return bytes;
}

// Every cell a unit square; the runs of one colour on a row are one rectangle, and each colour is
// one path, so the drawing stays small.
std::string EncodeSvg(const Picture& picture)
{
    std::map<std::uint32_t, std::string> paths;
    for (int y = 0; y < picture.Size; ++y)
        for (int x = 0; x < picture.Size;) {
            const Rgba pixel = picture.At(x, y);
            int run = 1;
            while (x + run < picture.Size && picture.At(x + run, y).Alpha == pixel.Alpha &&
                   picture.At(x + run, y).Red == pixel.Red && picture.At(x + run, y).Green == pixel.Green &&
                   picture.At(x + run, y).Blue == pixel.Blue)
                ++run;
            if (pixel.Alpha != 0) {
                const std::uint32_t colour = (std::uint32_t{pixel.Red} << 16U) | (std::uint32_t{pixel.Green} << 8U) | pixel.Blue;
                paths[colour] += "M" + std::to_string(x) + " " + std::to_string(y) + "h" + std::to_string(run) +
                                 "v1h-" + std::to_string(run) + "z";
            }
            x += run;
        }
    std::ostringstream out;
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 " << picture.Size
        << ' ' << picture.Size << "\" shape-rendering=\"crispEdges\">\n";
    for (const auto& [colour, path] : paths) {
        char fill[8];
        std::snprintf(fill, sizeof fill, "#%06x", static_cast<unsigned>(colour));
        out << "<path fill=\"" << fill << "\" d=\"" << path << "\"/>\n";
    }
    out << "</svg>\n";
    return out.str();
}

Picture RenderLetter()
{
    platform::HeadlessBackend backend;
    platform::DxAdapter platform(backend);
    TShell shell(platform, TShellOptions{.Seed = kSeed, .Hud = false});
    shell.InitAll();
    for (int frame = 0; frame < kFrames; ++frame)
        shell.Frame();
    return CutOutLetter(shell.Scene(), platform.BackBuffer()->Picture());
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() != 4 || arguments[0] != "--font" || arguments[2] != "--out") {
        std::fprintf(stderr, "usage: make-icon --font PATH --out DIR\n");
        return 2;
    }
    const std::filesystem::path out = arguments[3];
    try {
        InitialisiereSchattierung();
        InitialiseErrorLog();
        LadeSchrift(arguments[1]);
        const Picture letter = RenderLetter();
        GibSchriftFrei();
        FinaliseErrorLog();

        os::WriteFileAtomically(out / "dxtest.svg", EncodeSvg(letter));
        std::vector<std::vector<std::uint8_t>> icoImages;
        for (const int size : kPngSizes) {
            const std::vector<std::uint8_t> png = EncodePng(Scale(letter, size));
            os::WriteFileAtomically(out / ("dxtest-" + std::to_string(size) + ".png"), png);
            if (std::find(std::begin(kIcoSizes), std::end(kIcoSizes), size) != std::end(kIcoSizes))
                icoImages.push_back(png);
        }
        os::WriteFileAtomically(out / "dxtest.ico", EncodeIco(icoImages, kIcoSizes));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make-icon: %s\n", error.what());
        return 1;
    }
    return 0;
}
