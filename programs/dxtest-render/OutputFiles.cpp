/*
 * Tries output paths before a render starts and encodes its pictures as PNG. The checks report a
 * bad path as a UsageError, and clashes are found by the place a path leads to, not by its
 * spelling. SeriesFile decides how a series' pictures are named; the directory check and the clash
 * check both recognise such names through IsSeriesPicture, whose head and tail must change along
 * with it. EncodePng works in memory alone and leaves the writing to its caller.
 */
#include "programs/dxtest-render/OutputFiles.h"

#include <charconv>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <system_error>

#include <png.h>

#include "os/AtomicFile.h"
#include "os/Os.h"
#include "platform/Platform.h"
#include "platform/PixelFormat.h"
#include "programs/dxtest-render/RenderOptions.h"
#include "programs/dxtest-render/StateDump.h"

namespace fs = std::filesystem;

namespace {

// "frames/" names the directory "frames"; a trailing separator must not make it a different one.
fs::path WithoutTrailingSeparator(const fs::path& directory)
{
    fs::path named = directory.lexically_normal();
    // "out/./frames/" is normalised to "out/frames/", which has no filename, so its parent
    // "out/frames" is taken. A root such as "/" has no relative path and stays as it is.
    if (!named.has_filename() && named.has_relative_path())
        named = named.parent_path();
    return named;
}

// Whether name is one of the pictures 1..pictures of a series, exactly as SeriesFile spells it.
bool IsSeriesPicture(const std::string& name, std::uint32_t pictures)
{
    constexpr std::string_view kHead = "frame-";
    constexpr std::string_view kTail = ".png";
    // A name of 10 characters or fewer has no room for a digit between head and tail, so the range
    // parsed below is never empty.
    if (name.size() <= kHead.size() + kTail.size() || !name.starts_with(kHead) || !name.ends_with(kTail))
        return false;
    const char* first = name.data() + kHead.size();
    const char* last = name.data() + name.size() - kTail.size();
    std::uint32_t number = 0;
    const auto [stop, error] = std::from_chars(first, last, number);
    // Spelling the number again rejects names that parse but are not the series' own:
    // "frame-1.png" gives 1, whose picture is "frame-000001.png". A number too large for 32 bits
    // fails in from_chars, and "12a" stops before last.
    return error == std::errc{} && stop == last && number >= 1 && number <= pictures &&
           os::DisplayName(SeriesFile({}, number).filename()) == name;
}

} // namespace

void CheckDistinctOutputs(const RenderOptions& options)
{
    struct Output {
        std::string Option;
        fs::path File;
        fs::path Place; // where it is written, for comparing
    };
    std::vector<Output> outputs;
    auto add = [&](std::string option, const fs::path& file) {
        outputs.push_back({std::move(option), file, os::OutputPlace(file)});
    };
    if (options.Png)
        add("--png", *options.Png);
    if (options.Webp)
        add("--webp", *options.Webp);
    if (options.Gif)
        add("--gif", *options.Gif);
    // A dump's file names depend on its prefix and not on its frame, so two dumps at different
    // frames with one prefix are reported as a clash.
    for (const StateDumpRequest& dump : options.Dumps)
        for (const char* extension : {".grid", ".pic", ".json"})
            add("--dump-state-at " + std::to_string(dump.Frame), DumpFile(dump.Prefix, extension));
    for (std::size_t first = 0; first < outputs.size(); ++first)
        for (std::size_t second = first + 1; second < outputs.size(); ++second)
            if (outputs[first].Place == outputs[second].Place)
                throw UsageError(outputs[first].Option + " and " + outputs[second].Option + " both write " +
                                 outputs[second].File.string());
    // The replay is read before the first frame, but a user who lets an output replace it loses it.
    if (options.Replay)
        for (const Output& output : outputs)
            if (os::WouldWriteOver(output.File, *options.Replay))
                throw UsageError(output.Option + " would write over the replay " + output.File.string());
    if (options.EveryDirectory.empty())
        return;
    const fs::path series = os::OutputPlace(options.EveryDirectory);
    // Only names the series will really use clash: with 10 pictures, frame-000010.png in its
    // directory is refused and frame-000011.png is allowed.
    for (const Output& output : outputs)
        if (output.Place.parent_path() == series &&
            IsSeriesPicture(output.Place.filename().string(), PictureCount(options)))
            throw UsageError(output.Option + " and --every both write " + output.File.string());
}

void CheckOutputFile(const fs::path& file)
{
    // Turned into a UsageError so that callers have one kind of error to catch for a bad path.
    try {
        os::CheckWritableAtomically(file);
    } catch (const os::EFileWrite& error) {
        throw UsageError(error.what());
    }
}

void CheckSeriesDirectory(const fs::path& directory, std::uint32_t pictures)
{
    if (directory.empty())
        throw UsageError("an output directory is empty");
    const fs::path named = WithoutTrailingSeparator(directory);
    const std::string shown = "cannot write into " + os::DisplayName(directory) + ": ";
    if (const std::string problem = os::PathNameProblem(named); !problem.empty())
        throw UsageError(shown + problem);
    std::error_code error;
    // status follows links, so a link to a directory passes as one, and a link to nothing falls
    // through to the symlink_status test below.
    const fs::file_status status = fs::status(named, error);
    if (fs::exists(status)) {
        if (!fs::is_directory(status))
            throw UsageError(shown + "not a directory");
        if (pictures == 0)
            return; // nothing will be written into it
        // The first picture's place proves the directory writable; pictures already there are
        // replaced only if they are regular files (or links to such).
        CheckOutputFile(SeriesFile(named, 1));
        // The try is for the listing itself, which can fail even where the directory takes new
        // files. Only pictures numbered within this series are tried, as others are not replaced.
        try {
            for (const fs::directory_entry& entry : fs::directory_iterator(named))
                if (IsSeriesPicture(os::DisplayName(entry.path().filename()), pictures))
                    CheckOutputFile(entry.path());
        } catch (const fs::filesystem_error& listing) {
            throw UsageError(shown + listing.code().message());
        }
        return;
    }
    if (fs::exists(fs::symlink_status(named, error)))
        throw UsageError(shown + "a symbolic link that leads nowhere");
    // Missing: it is created (one level) before the first frame, so its parent must take a new entry.
    const fs::path parent = named.has_parent_path() ? named.parent_path() : fs::path(".");
    // A bare "frames" has no parent path, so the current directory is tested instead. "a/b" with
    // "a" missing is refused, because only the last level is created.
    if (!fs::is_directory(parent, error))
        throw UsageError(shown + "its parent " + os::DisplayName(parent) + " is no directory");
    // Tried as if it were a file: what matters is whether the parent takes a new entry of this
    // name.
    CheckOutputFile(named);
}

fs::path SeriesFile(const fs::path& directory, std::uint32_t number)
{
    char name[32];
    // Six digits are a minimum, so picture 1000000 keeps all seven. The largest 32-bit number
    // makes a name of 20 characters, which fits the buffer with its ending zero.
    std::snprintf(name, sizeof name, "frame-%06u.png", number);
    return directory / name;
}

std::vector<std::uint8_t> EncodePng(std::span<const std::uint16_t> picture)
{
    constexpr int width = platform::kScreenWidth;
    constexpr int height = platform::kScreenHeight;
    // The size is checked first because libpng gets only a pointer and the dimensions, and would
    // read past the end of a shorter picture.
    if (picture.size() != static_cast<std::size_t>(width) * height)
        throw std::runtime_error("a picture of " + std::to_string(picture.size()) + " pixels is not 640 x 480");

    std::vector<std::uint8_t> rgb;
    rgb.reserve(picture.size() * 3);
    for (const std::uint16_t pixel : picture) {
        const platform::Rgb8 widened = platform::WidenPixel(pixel);
        rgb.push_back(widened.Red);
        rgb.push_back(widened.Green);
        rgb.push_back(widened.Blue);
    }

    // Zeroed as libpng requires: its opaque pointer must be null before the first call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // The first call only works out how much memory the PNG needs, the second fills it. The row
    // stride of 0 tells libpng that the rows lie one after another without padding.
    if (png_image_write_get_memory_size(image, size, 0, rgb.data(), 0, nullptr) == 0)
        throw std::runtime_error(std::string("libpng: ") + image.message);
    std::vector<std::uint8_t> encoded(size);
    if (png_image_write_to_memory(&image, encoded.data(), &size, 0, rgb.data(), 0, nullptr) == 0)
        throw std::runtime_error(std::string("libpng: ") + image.message);
    // The second call sets size to the bytes it wrote, so the buffer is cut to the PNG's real end.
    encoded.resize(size);
    return encoded;
}
