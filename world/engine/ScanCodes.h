#pragma once
// The keys the program reacts to, by their set-1 scan codes as TCommunication::Keys holds them
// (an extended key at 0x80 + its code).

#include <cstdint>

constexpr std::uint8_t kScanEsc = 0x01;       // ends the program
constexpr std::uint8_t kScanBackspace = 0x0E;
constexpr std::uint8_t kScanTab = 0x0F;       // switches between the title and the sandbox
constexpr std::uint8_t kScanEnter = 0x1C;
constexpr std::uint8_t kScanKeypadEnter = 0x80 + 0x1C;
constexpr std::uint8_t kScanLeftAlt = 0x38;
constexpr std::uint8_t kScanSpace = 0x39;
constexpr std::uint8_t kScanLeftCtrl = 0x1D;
constexpr std::uint8_t kScanRightCtrl = 0x80 + 0x1D;
constexpr std::uint8_t kScanLeftShift = 0x2A;
constexpr std::uint8_t kScanRightShift = 0x36;
// Ctrl+Z and Ctrl+Y by the keys' places on a US keyboard, as scan codes name them.
constexpr std::uint8_t kScanZ = 0x2C;
constexpr std::uint8_t kScanY = 0x15;
constexpr std::uint8_t kScanRightAlt = 0x80 + 0x38;
constexpr std::uint8_t kScanDelete = 0x80 + 0x53;
// The sandbox's flow: keys that type nothing, so that a typewriter's every character is a letter.
constexpr std::uint8_t kScanPause = 0x80 + 0x45; // stops and starts the flow, as F5 does
constexpr std::uint8_t kScanF5 = 0x3F;
constexpr std::uint8_t kScanF6 = 0x40; // one step while the flow stands
// The next colour of the sandbox's palette (with Shift the one before): a key that types nothing.
constexpr std::uint8_t kScanF2 = 0x3C;

// The program's own keys, never a scene's: the on-screen help, a screenshot, a clip, and a played
// replay's pace (the Right arrow held plays it faster, End runs it to its last frame). While a
// replay plays, these come from the live keyboard, not from the replay.
constexpr std::uint8_t kScanF1 = 0x3B;
constexpr std::uint8_t kScanF12 = 0x58;
constexpr std::uint8_t kScanF9 = 0x43;
constexpr std::uint8_t kScanRight = 0x80 + 0x4D;
constexpr std::uint8_t kScanEnd = 0x80 + 0x4F;
constexpr std::uint8_t kProgramKeys[] = {kScanF1, kScanF12, kScanF9, kScanRight, kScanEnd};
// Ctrl+S saves the run's replay.
constexpr std::uint8_t kScanS = 0x1F;
