#include "os/TemporaryName.h"

#include <algorithm>
#include <atomic>
#include <chrono>

namespace os {

std::filesystem::path TemporaryNameBeside(const std::filesystem::path& place, std::uint64_t mix)
{
    using Text = std::filesystem::path::string_type;
    using Character = Text::value_type;
    const Text name = place.filename().native();
    constexpr std::size_t kDecoration = 8; // "." before, "~" and six characters after
    const std::size_t room = std::max(name.size(), kShortNameLimit) - kDecoration;

    constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    Text temporary(1, Character('.'));
    temporary.append(name, 0, room);
    temporary += Character('~');
    for (int digit = 0; digit < 6; ++digit) {
        temporary += static_cast<Character>(kDigits[mix % 36]);
        mix /= 36;
    }
    return place.parent_path() / temporary;
}

std::uint64_t TemporaryNameMix(std::uint64_t processId)
{
    // Writers on several threads at once (a clip beside the run) each take their own count.
    static std::atomic<std::uint64_t> counter = 0;
    const auto clock = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return (processId << 32U) ^ clock ^ (++counter * 0x9E3779B97F4A7C15ULL);
}

} // namespace os
