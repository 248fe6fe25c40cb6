/*
 * Reads the GIF out of the caller's bytes through a span that shrinks from the front as giflib
 * pulls data, then paints the stored images in order onto one shared canvas. Each entry of Frames
 * is a copy of that whole canvas after one image, so it compares directly with a full source
 * picture.
 */
#pragma once
// For tests: a GIF read back by giflib's decoder and drawn frame over frame as a viewer does.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include <gif_lib.h>

namespace clip {

// A GIF read back by giflib: every frame drawn over the ones before, as a viewer does.
struct DecodedGif {
    std::vector<std::vector<std::uint32_t>> Frames; // 0x00RRGGBB
    std::vector<int> DelaysCs;
    // When false, Frames and DelaysCs are both empty; otherwise they run in parallel, one entry
    // for each image.
    bool Readable = true;
};

inline int ReadFromMemory(GifFileType* file, GifByteType* into, int length)
{
    auto& source = *static_cast<std::span<const std::uint8_t>*>(file->UserData);
    const auto count = std::min<std::size_t>(static_cast<std::size_t>(length), source.size());
    std::memcpy(into, source.data(), count);
    // Advances the span in DecodeGif itself, through the reference, so the next call continues
    // where this one stopped.
    source = source.subspan(count);
    return static_cast<int>(count);
}

inline DecodedGif DecodeGif(const std::vector<std::uint8_t>& bytes)
{
    DecodedGif decoded;
    std::span<const std::uint8_t> source(bytes);
    int error = 0;
    GifFileType* file = DGifOpen(&source, ReadFromMemory, &error);
    if (file == nullptr || DGifSlurp(file) == GIF_ERROR) {
        decoded.Readable = false;
        if (file != nullptr)
            DGifCloseFile(file, &error);
        return decoded;
    }
    std::vector<std::uint32_t> canvas(static_cast<std::size_t>(file->SWidth) * static_cast<std::size_t>(file->SHeight));
    for (int image = 0; image < file->ImageCount; ++image) {
        const SavedImage& saved = file->SavedImages[image];
        GraphicsControlBlock control{};
        DGifSavedExtensionToGCB(file, image, &control);
        decoded.DelaysCs.push_back(control.DelayTime);
        const ColorMapObject* map = saved.ImageDesc.ColorMap != nullptr ? saved.ImageDesc.ColorMap : file->SColorMap;
        for (int y = 0; y < saved.ImageDesc.Height; ++y)
            for (int x = 0; x < saved.ImageDesc.Width; ++x) {
                const int index = saved.RasterBits[y * saved.ImageDesc.Width + x];
                // Without a transparent index the control holds -1, which no index from 0 to 255
                // equals, so every pixel is painted.
                if (index == control.TransparentColor)
                    continue;
                const GifColorType colour = map->Colors[index];
                // On a 640 wide screen, a rectangle at Left 594, Top 1 puts its first pixel at 1 *
                // 640 + 594 = 1234.
                canvas[static_cast<std::size_t>((saved.ImageDesc.Top + y) * file->SWidth + saved.ImageDesc.Left + x)] =
                    (std::uint32_t{colour.Red} << 16U) | (std::uint32_t{colour.Green} << 8U) | colour.Blue;
            }
        decoded.Frames.push_back(canvas);
    }
    DGifCloseFile(file, &error);
    return decoded;
}

} // namespace clip
