/*
 * Turns a 16-bit picture into the bytes of a PNG file in memory. The pixels are widened into rows,
 * the rows deflated as one zlib stream, and the result framed by PutChunk between a header and an
 * end chunk, behind the PNG signature. Nothing is kept between calls.
 */
#include "replay/Png.h"

#include <cstring>
#include <string_view>

#include <zlib.h>

#include "replay/ReplayFormat.h"
#include "platform/Backend.h"
#include "platform/PixelFormat.h"

namespace replay {

namespace {

void PutBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// A chunk: its length, its type, its data and the CRC-32 of type and data.
void PutChunk(std::vector<std::uint8_t>& out, std::string_view type, const std::vector<std::uint8_t>& data)
{
    PutBigEndian(out, static_cast<std::uint32_t>(data.size()));
    // The CRC leaves out the length, so its start is noted only after the length has been written.
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0L, out.data() + typeAt, static_cast<uInt>(out.size() - typeAt));
    PutBigEndian(out, static_cast<std::uint32_t>(crc));
}

} // namespace

std::vector<std::uint8_t> EncodePng(const std::uint16_t* picture, std::int32_t pitch)
{
    constexpr int width = platform::kScreenWidth;
    constexpr int height = platform::kScreenHeight;
    // Each row: filter type 0 (none), then its pixels.
    std::vector<std::uint8_t> rows;
    // The exact size: 480 rows of 1 + 3 * 640 = 1921 bytes are 922,080 bytes, so the inserts below
    // never reallocate.
    rows.reserve(static_cast<std::size_t>(height) * (1 + 3 * width));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(picture);
    for (int y = 0; y < height; ++y) {
        rows.push_back(0);
        // pitch counts bytes, not pixels, so rows are stepped on a byte pointer; whatever padding
        // follows a row's 640 pixels is skipped.
        const std::uint8_t* row = bytes + static_cast<std::ptrdiff_t>(y) * pitch;
        for (int x = 0; x < width; ++x) {
            std::uint16_t pixel = 0;
            // Copying the two bytes reads the pixel whatever alignment the pitch gives the row.
            std::memcpy(&pixel, row + 2 * x, sizeof pixel);
            const platform::Rgb8 widened = platform::WidenPixel(pixel);
            rows.insert(rows.end(), {widened.Red, widened.Green, widened.Blue});
        }
    }
    uLongf size = compressBound(static_cast<uLong>(rows.size()));
    std::vector<std::uint8_t> deflated(size);
    if (compress2(deflated.data(), &size, rows.data(), static_cast<uLong>(rows.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        throw EReplayFile("the picture could not be compressed");
    deflated.resize(size);

    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    PutBigEndian(header, width);
    PutBigEndian(header, height);
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8 bits a channel, RGB, deflate, no filter choice, no interlace
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", deflated);
    // The end chunk has no data: length 0, its type, and a CRC over the type alone.
    PutChunk(png, "IEND", {});
    return png;
}

} // namespace replay
