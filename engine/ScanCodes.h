#pragma once
// The keys the program reacts to, by their set-1 scan codes as TCommunication::Keys holds them
// (an extended key at 0x80 + its code).

#include <cstdint>

constexpr std::uint8_t kScanEsc = 0x01;       // ends the program
constexpr std::uint8_t kScanBackspace = 0x0E;
constexpr std::uint8_t kScanTab = 0x0F;       // switches between the title and the sandbox
constexpr std::uint8_t kScanDelete = 0x80 + 0x53;
