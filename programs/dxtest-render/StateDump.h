#pragma once
// The state of a run after a given frame, in three files that an independent program can check
// frame by frame:
//   PREFIX.grid  the 640 x 480 cells, row 0 first, each row from column 0; 3 bytes a cell:
//                Besitzer, then Hoehe as a little-endian 16-bit word (921,600 bytes).
//   PREFIX.pic   the picture as the scene left it (back buffer before any HUD), row after row,
//                little-endian 16-bit X1R5G5B5 words, 1280 bytes a row (614,400 bytes).
//   PREFIX.json  {"frame": N, "seed": S, "masses": [...]}: one object per registered mass in
//                ascending Nummer, with its kind, Bereich and, for the soft masses, their fields.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "world/engine/MEngine.h"

std::vector<std::uint8_t> EncodeGrid(const TMasseEngine& engine);
std::vector<std::uint8_t> EncodePicture(std::span<const std::uint16_t> picture);
std::string DescribeMasses(const TMasseEngine& engine, std::uint32_t frame, std::uint32_t seed);

// Writes the three files, each whole or not at all; raises std::runtime_error.
void WriteStateDump(const std::filesystem::path& prefix, const TMasseEngine& engine,
                    std::span<const std::uint16_t> picture, std::uint32_t frame, std::uint32_t seed);

// PREFIX with the extension appended (not replaced: a prefix may well contain a dot).
std::filesystem::path DumpFile(const std::filesystem::path& prefix, const char* extension);
