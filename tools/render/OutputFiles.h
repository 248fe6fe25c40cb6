#pragma once
// How the renderer writes: every file whole or not at all, and every output place tried before
// the first frame so that a bad path fails at once.

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

// Writes the bytes to a new file beside the target and renames it over the target, so that a
// reader never sees a half-written file. Raises std::runtime_error (the temporary file removed).
void WriteFileAtomically(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);

// Raises UsageError unless a file can be created beside the target and the target is no directory.
void CheckOutputFile(const std::filesystem::path& file);

// Raises UsageError unless the directory is writable, or is missing and can be created (its parent
// is writable). Creates nothing.
void CheckOutputDirectory(const std::filesystem::path& directory);

// A 640 x 480 picture of X1R5G5B5 words as an 8-bit RGB PNG; raises std::runtime_error.
std::vector<std::uint8_t> EncodePng(std::span<const std::uint16_t> picture);
