#pragma once
// A picture of X1R5G5B5 pixels as at most 256 colours, for a format with a palette (GIF).
//
// A picture of 256 colours or fewer keeps them all: every pixel is exactly its own colour. One of
// more is cut into boxes of the colour cube, each split where it leaves the least squared error
// (weighted like the eye: green most, blue least), then refined by two rounds of moving each colour
// to the nearest palette entry. Only pixels whose colour ends up visibly far from its entry (more
// than about half a step of the 5-bit source) are dithered, by error diffusion among themselves, so
// that a smooth shading keeps no bands while flat areas and colours the palette holds stay clean.
// Integer arithmetic throughout: the same picture gives the same palette on every target.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace clip {

struct IndexedPicture {
    std::vector<std::uint32_t> Palette; // 0x00RRGGBB, 1 to 256 entries
    std::vector<std::uint8_t> Indices;  // one a pixel, row after row
    bool Exact = false;                 // every pixel shows exactly its own colour
};

// width: the picture's width in pixels (the rows follow each other). A picture of up to 256
// colours keeps them; one of more is cut to maxColours, 2 to 256 (a GIF frame keeps one index free
// for its transparent pixels).
IndexedPicture Quantise(std::span<const std::uint16_t> picture, std::size_t width, std::size_t maxColours = 256);

// An X1R5G5B5 pixel at 8 bits a channel as 0x00RRGGBB.
std::uint32_t Rgb(std::uint16_t pixel);

// How far an indexed picture lies from its source, channel by channel at 8 bits.
struct QuantisationError {
    double RootMeanSquare = 0; // over every channel of every pixel
    int Largest = 0;           // the largest difference of one channel
    std::size_t Colours = 0;   // how many colours the source holds
};
QuantisationError MeasureError(std::span<const std::uint16_t> picture, const IndexedPicture& indexed);

} // namespace clip
