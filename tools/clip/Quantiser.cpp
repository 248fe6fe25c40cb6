#include "tools/clip/Quantiser.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "platform/PixelFormat.h"

namespace clip {

namespace {

constexpr std::size_t kColourCount = 1U << 15U;
// The eye's weights for the squared error of red, green and blue.
constexpr std::array<std::int64_t, 3> kWeight{3, 4, 2};
// A pixel is dithered when one of its channels lies further than this from its palette entry: about
// half a step of the 5-bit source (8.2 at 8 bits), less than the source's own banding.
constexpr int kDitherThreshold = 4;
constexpr int kRefinementRounds = 2;

std::array<int, 3> Channels(std::uint32_t rgb)
{
    return {static_cast<int>((rgb >> 16U) & 0xFFU), static_cast<int>((rgb >> 8U) & 0xFFU), static_cast<int>(rgb & 0xFFU)};
}

std::uint32_t Pack(std::int64_t red, std::int64_t green, std::int64_t blue)
{
    return (static_cast<std::uint32_t>(red) << 16U) | (static_cast<std::uint32_t>(green) << 8U) |
           static_cast<std::uint32_t>(blue);
}

std::int64_t Distance(const std::array<int, 3>& a, const std::array<int, 3>& b)
{
    std::int64_t sum = 0;
    for (std::size_t channel = 0; channel < 3; ++channel) {
        const std::int64_t difference = a[channel] - b[channel];
        sum += kWeight[channel] * difference * difference;
    }
    return sum;
}

int LargestDifference(const std::array<int, 3>& a, const std::array<int, 3>& b)
{
    return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

// One colour of the picture: its 8-bit channels and how many pixels have it.
struct Entry {
    std::array<int, 3> Rgb;
    std::uint16_t Colour;
    std::int64_t Count;
};

// The weighted sums of a set of entries, from which its mean and its squared error follow.
struct Moments {
    std::int64_t Count = 0;
    std::array<std::int64_t, 3> Sum{};
    std::array<std::int64_t, 3> Squares{};

    void Add(const Entry& entry)
    {
        Count += entry.Count;
        for (std::size_t channel = 0; channel < 3; ++channel) {
            Sum[channel] += entry.Count * entry.Rgb[channel];
            Squares[channel] += entry.Count * entry.Rgb[channel] * entry.Rgb[channel];
        }
    }
    Moments operator+(const Moments& other) const
    {
        Moments sum = *this;
        sum.Count += other.Count;
        for (std::size_t channel = 0; channel < 3; ++channel) {
            sum.Sum[channel] += other.Sum[channel];
            sum.Squares[channel] += other.Squares[channel];
        }
        return sum;
    }
    Moments operator-(const Moments& other) const
    {
        Moments difference = *this;
        difference.Count -= other.Count;
        for (std::size_t channel = 0; channel < 3; ++channel) {
            difference.Sum[channel] -= other.Sum[channel];
            difference.Squares[channel] -= other.Squares[channel];
        }
        return difference;
    }
    // The weighted squared error around the mean.
    std::int64_t Error() const
    {
        if (Count == 0)
            return 0;
        std::int64_t error = 0;
        for (std::size_t channel = 0; channel < 3; ++channel)
            error += kWeight[channel] * (Squares[channel] - Sum[channel] * Sum[channel] / Count);
        return error;
    }
    std::uint32_t Mean() const
    {
        auto mean = [&](std::size_t channel) { return (Sum[channel] + Count / 2) / Count; };
        return Pack(mean(0), mean(1), mean(2));
    }
};

struct Box {
    std::size_t Begin, End; // entries [Begin, End)
    Moments Total;
};

Moments MomentsOf(std::span<const Entry> entries)
{
    Moments moments;
    for (const Entry& entry : entries)
        moments.Add(entry);
    return moments;
}

// A channel of a colour has 32 levels (the source's five bits), widened to 8 bits in order.
constexpr std::size_t kLevels = 32;

std::size_t Level(const Entry& entry, std::size_t channel)
{
    return (entry.Colour >> (10U - 5U * channel)) & (kLevels - 1);
}

// Splits the box where the two halves' errors add up least, along whichever channel does that
// best, between two levels of it (so that the halves do not overlap); the first such place in
// the order of the channels and the levels wins a tie. The sums of each level are gathered once,
// so a split costs one walk over the box's entries rather than a sort per channel. False when it
// cannot be split.
bool Split(std::vector<Entry>& entries, const Box& box, Box& low, Box& high)
{
    if (box.End - box.Begin < 2)
        return false;
    std::array<std::array<Moments, kLevels>, 3> levels{};
    for (std::size_t at = box.Begin; at < box.End; ++at)
        for (std::size_t channel = 0; channel < 3; ++channel)
            levels[channel][Level(entries[at], channel)].Add(entries[at]);
    std::int64_t bestError = -1;
    std::size_t bestChannel = 0;
    std::size_t bestLevel = 0; // the first level of the upper half
    Moments bestBelow;
    for (std::size_t channel = 0; channel < 3; ++channel) {
        Moments below;
        std::size_t level = 0;
        while (level < kLevels && levels[channel][level].Count == 0)
            ++level;
        while (level < kLevels) {
            below = below + levels[channel][level];
            std::size_t next = level + 1;
            while (next < kLevels && levels[channel][next].Count == 0)
                ++next;
            if (next == kLevels)
                break;
            const std::int64_t error = below.Error() + (box.Total - below).Error();
            if (bestError < 0 || error < bestError) {
                bestError = error;
                bestChannel = channel;
                bestLevel = next;
                bestBelow = below;
            }
            level = next;
        }
    }
    if (bestError < 0)
        return false;
    const auto first = entries.begin() + static_cast<std::ptrdiff_t>(box.Begin);
    const auto last = entries.begin() + static_cast<std::ptrdiff_t>(box.End);
    const auto middle = std::partition(first, last, [&](const Entry& entry) { return Level(entry, bestChannel) < bestLevel; });
    const auto lowEnd = box.Begin + static_cast<std::size_t>(middle - first);
    low = {box.Begin, lowEnd, bestBelow};
    high = {lowEnd, box.End, box.Total - bestBelow};
    return true;
}

// The nearest palette entry to a colour, searched from the entries nearest in green (the heaviest
// weight) outwards, each way until green alone is further than the best found.
class NearestEntry {
public:
    explicit NearestEntry(const std::vector<std::array<int, 3>>& palette) : palette_(palette), byGreen_(palette.size())
    {
        for (std::size_t index = 0; index < palette.size(); ++index)
            byGreen_[index] = static_cast<std::uint8_t>(index);
        std::stable_sort(byGreen_.begin(), byGreen_.end(),
                         [&](std::uint8_t a, std::uint8_t b) { return palette[a][1] < palette[b][1]; });
    }

    std::uint8_t operator()(const std::array<int, 3>& rgb) const
    {
        const auto start = static_cast<std::size_t>(
            std::lower_bound(byGreen_.begin(), byGreen_.end(), rgb[1],
                             [&](std::uint8_t entry, int green) { return palette_[entry][1] < green; }) -
            byGreen_.begin());
        std::int64_t bestDistance = -1;
        std::uint8_t best = 0;
        auto consider = [&](std::size_t at) {
            const std::uint8_t entry = byGreen_[at];
            const std::int64_t green = palette_[entry][1] - rgb[1];
            if (bestDistance >= 0 && kWeight[1] * green * green > bestDistance)
                return false;
            const std::int64_t distance = Distance(palette_[entry], rgb);
            // Ties go to the lower index, whichever way the search found them.
            if (bestDistance < 0 || distance < bestDistance || (distance == bestDistance && entry < best)) {
                bestDistance = distance;
                best = entry;
            }
            return true;
        };
        for (std::size_t at = start; at < byGreen_.size() && consider(at); ++at)
            ;
        for (std::size_t at = start; at > 0 && consider(at - 1); --at)
            ;
        return best;
    }

private:
    const std::vector<std::array<int, 3>>& palette_;
    std::vector<std::uint8_t> byGreen_;
};

// The palette of a picture of many colours: boxes split by least error, then refined.
std::vector<std::array<int, 3>> CutPalette(std::vector<Entry>& entries, std::size_t maxColours)
{
    std::vector<Box> boxes{{0, entries.size(), MomentsOf(entries)}};
    std::vector<bool> splittable{true};
    while (boxes.size() < maxColours) {
        std::size_t chosen = boxes.size();
        std::int64_t chosenError = 0;
        for (std::size_t box = 0; box < boxes.size(); ++box) {
            const std::int64_t error = boxes[box].Total.Error();
            if (splittable[box] && error > chosenError) {
                chosen = box;
                chosenError = error;
            }
        }
        if (chosen == boxes.size())
            break;
        Box low{}, high{};
        if (!Split(entries, boxes[chosen], low, high)) {
            splittable[chosen] = false;
            continue;
        }
        boxes[chosen] = low;
        boxes.push_back(high);
        splittable.push_back(true);
    }
    std::vector<std::array<int, 3>> palette;
    palette.reserve(boxes.size());
    for (const Box& box : boxes)
        palette.push_back(Channels(box.Total.Mean()));

    for (int round = 0; round < kRefinementRounds; ++round) {
        std::vector<Moments> clusters(palette.size());
        const NearestEntry nearest(palette);
        for (const Entry& entry : entries)
            clusters[nearest(entry.Rgb)].Add(entry);
        for (std::size_t index = 0; index < palette.size(); ++index)
            if (clusters[index].Count > 0)
                palette[index] = Channels(clusters[index].Mean());
    }
    return palette;
}

// Error diffusion over the pixels marked, which pass their error on only to each other.
void Dither(std::span<const std::uint16_t> picture, std::size_t width, const std::vector<std::array<int, 3>>& palette,
            const std::vector<std::uint8_t>& dithered, std::vector<std::uint8_t>& indices)
{
    // The palette's nearest entry for each cell of the 5-bit cube, found when first asked for.
    std::vector<std::int16_t> nearest(kColourCount, -1);
    const NearestEntry findNearest(palette);
    const std::size_t height = picture.size() / width;
    // Errors in sixteenths, for this row and the next, with a pixel to spare at each end.
    std::vector<std::array<int, 3>> current(width + 2), next(width + 2);
    for (std::size_t y = 0; y < height; ++y) {
        std::fill(next.begin(), next.end(), std::array<int, 3>{});
        for (std::size_t x = 0; x < width; ++x) {
            const std::size_t at = y * width + x;
            if (dithered[picture[at] & 0x7FFFU] == 0)
                continue;
            const std::array<int, 3> source = Channels(Rgb(picture[at]));
            std::array<int, 3> wanted{};
            for (std::size_t channel = 0; channel < 3; ++channel)
                wanted[channel] = std::clamp(source[channel] + current[x + 1][channel] / 16, 0, 255);
            const auto cell = static_cast<std::size_t>(platform::ToX1R5G5B5(static_cast<std::uint32_t>(wanted[0]),
                                                                            static_cast<std::uint32_t>(wanted[1]),
                                                                            static_cast<std::uint32_t>(wanted[2])));
            if (nearest[cell] < 0)
                nearest[cell] = findNearest(wanted);
            const auto index = static_cast<std::uint8_t>(nearest[cell]);
            indices[at] = index;
            std::array<int, 3> error{};
            for (std::size_t channel = 0; channel < 3; ++channel)
                error[channel] = wanted[channel] - palette[index][channel];
            auto passOn = [&](std::vector<std::array<int, 3>>& row, std::size_t column, std::size_t line, int share) {
                // column counts from 1 (0 and width + 1 are the spare ends).
                if (column < 1 || column > width || line >= height || dithered[picture[line * width + column - 1] & 0x7FFFU] == 0)
                    return;
                for (std::size_t channel = 0; channel < 3; ++channel)
                    row[column][channel] += error[channel] * share;
            };
            passOn(current, x + 2, y, 7);
            passOn(next, x, y + 1, 3);
            passOn(next, x + 1, y + 1, 5);
            passOn(next, x + 2, y + 1, 1);
        }
        std::swap(current, next);
    }
}

// Each pixel's palette index by its colour. Through plain pointers: a byte written through the
// vector could be its own bookkeeping as far as the compiler knows, which it would then read again.
void IndexPixels(std::span<const std::uint16_t> picture, const std::vector<std::uint8_t>& indexOf,
                 std::vector<std::uint8_t>& indices)
{
    const std::uint8_t* index = indexOf.data();
    std::uint8_t* out = indices.data();
    for (std::size_t at = 0; at < picture.size(); ++at)
        out[at] = index[picture[at] & 0x7FFFU];
}

} // namespace

std::uint32_t Rgb(std::uint16_t pixel)
{
    const platform::Rgb8 rgb = platform::WidenPixel(pixel);
    return Pack(rgb.Red, rgb.Green, rgb.Blue);
}

IndexedPicture Quantise(std::span<const std::uint16_t> picture, std::size_t width, std::size_t maxColours)
{
    if (maxColours < 2 || maxColours > 256)
        throw std::invalid_argument("clip::Quantise: 2 to 256 colours");
    if (width == 0 || picture.size() % width != 0)
        throw std::invalid_argument("clip::Quantise: the picture is not whole rows");
    // Counted run by run: a picture is mostly long runs of one colour (the background), and
    // counting those pixel by pixel would wait on the same counter each time.
    std::vector<std::uint32_t> counts(kColourCount, 0);
    for (std::size_t at = 0; at < picture.size();) {
        const std::uint16_t colour = picture[at] & 0x7FFFU;
        std::size_t end = at + 1;
        while (end < picture.size() && (picture[end] & 0x7FFFU) == colour)
            ++end;
        counts[colour] += static_cast<std::uint32_t>(end - at);
        at = end;
    }
    std::vector<Entry> entries;
    for (std::size_t colour = 0; colour < kColourCount; ++colour)
        if (counts[colour] != 0)
            entries.push_back({Channels(Rgb(static_cast<std::uint16_t>(colour))), static_cast<std::uint16_t>(colour),
                               counts[colour]});

    IndexedPicture indexed;
    indexed.Indices.resize(picture.size());
    // The palette index of each colour of the picture.
    std::vector<std::uint8_t> indexOf(kColourCount, 0);
    if (entries.size() <= 256) {
        indexed.Exact = true;
        for (const Entry& entry : entries) {
            indexOf[entry.Colour] = static_cast<std::uint8_t>(indexed.Palette.size());
            indexed.Palette.push_back(Rgb(entry.Colour));
        }
        if (indexed.Palette.empty())
            indexed.Palette.push_back(0);
        IndexPixels(picture, indexOf, indexed.Indices);
        return indexed;
    }

    const std::vector<std::array<int, 3>> palette = CutPalette(entries, maxColours);
    for (const std::array<int, 3>& colour : palette)
        indexed.Palette.push_back(Pack(colour[0], colour[1], colour[2]));
    // Which colours are too far from their entry to show without dithering.
    std::vector<std::uint8_t> dithered(kColourCount, 0);
    bool anyDithered = false;
    const NearestEntry nearest(palette);
    for (const Entry& entry : entries) {
        const std::uint8_t index = nearest(entry.Rgb);
        indexOf[entry.Colour] = index;
        if (LargestDifference(palette[index], entry.Rgb) > kDitherThreshold) {
            dithered[entry.Colour] = 1;
            anyDithered = true;
        }
    }
    IndexPixels(picture, indexOf, indexed.Indices);
    if (anyDithered)
        Dither(picture, width, palette, dithered, indexed.Indices);
    return indexed;
}

QuantisationError MeasureError(std::span<const std::uint16_t> picture, const IndexedPicture& indexed)
{
    QuantisationError measured;
    std::vector<bool> seen(kColourCount, false);
    std::uint64_t squares = 0;
    for (std::size_t at = 0; at < picture.size(); ++at) {
        const std::array<int, 3> source = Channels(Rgb(picture[at]));
        const std::array<int, 3> shown = Channels(indexed.Palette.at(indexed.Indices.at(at)));
        for (std::size_t channel = 0; channel < 3; ++channel) {
            const int difference = source[channel] - shown[channel];
            squares += static_cast<std::uint64_t>(difference * difference);
            measured.Largest = std::max(measured.Largest, std::abs(difference));
        }
        if (!seen[picture[at] & 0x7FFFU]) {
            seen[picture[at] & 0x7FFFU] = true;
            ++measured.Colours;
        }
    }
    if (!picture.empty())
        measured.RootMeanSquare = std::sqrt(static_cast<double>(squares) / static_cast<double>(picture.size() * 3));
    return measured;
}

} // namespace clip
