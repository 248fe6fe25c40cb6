#pragma once
// How the renderer writes: every file whole or not at all (os/AtomicFile), and every output place
// tried before the first frame so that a bad path fails at once and costs no frames.

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

// Raises UsageError unless the file could be written now: a regular file or none (a link is
// followed), in a writable directory, with room for its temporary name.
void CheckOutputFile(const std::filesystem::path& file);

// Raises UsageError unless the directory can take a series of the given number of pictures: it
// exists and every picture of the series could be written into it, or it is missing and can be
// created (its parent is writable). "frames/" and "frames" are the same directory. Creates nothing.
void CheckSeriesDirectory(const std::filesystem::path& directory, std::uint32_t pictures);

struct RenderOptions;

// Raises UsageError when two outputs would write the same file: --png, --gif, --webp, the dumps' files
// and the series' pictures, compared as the paths they lead to (links followed, "a/../b" is "b");
// and when one would write over the replay being played.
void CheckDistinctOutputs(const RenderOptions& options);

// Picture number (from 1) of a series: DIRECTORY/frame-000001.png, ...
std::filesystem::path SeriesFile(const std::filesystem::path& directory, std::uint32_t number);

// A 640 x 480 picture of X1R5G5B5 words as an 8-bit RGB PNG; raises std::runtime_error.
std::vector<std::uint8_t> EncodePng(std::span<const std::uint16_t> picture);
