// Rules on paths that need no system call: the names Windows will not store as they are spelt,
// where an output leads, and the pictures folder a user-dirs file names. Built on every system
// so that its tests run everywhere.

#include <array>
#include <filesystem>
#include <system_error>
#include <string>
#include <string_view>

#include "os/Os.h"

namespace os {
namespace {

bool SameLetters(std::string_view name, std::string_view upper)
{
    if (name.size() != upper.size())
        return false;
    for (std::size_t at = 0; at < name.size(); ++at) {
        const char letter = name[at] >= 'a' && name[at] <= 'z' ? static_cast<char>(name[at] - 'a' + 'A') : name[at];
        if (letter != upper[at])
            return false;
    }
    return true;
}

// CON, PRN, AUX, NUL; COM and LPT with a digit 1 to 9 or a superscript 1, 2 or 3 (UTF-8), which
// Windows takes for the same ports.
bool IsDeviceName(std::string_view stem)
{
    for (const std::string_view device : {"CON", "PRN", "AUX", "NUL"})
        if (SameLetters(stem, device))
            return true;
    if (stem.size() < 4 || !(SameLetters(stem.substr(0, 3), "COM") || SameLetters(stem.substr(0, 3), "LPT")))
        return false;
    const std::string_view number = stem.substr(3);
    if (number.size() == 1)
        return number[0] >= '1' && number[0] <= '9';
    constexpr std::array<std::string_view, 3> kSuperscripts = {"\u00B9", "\u00B2", "\u00B3"};
    for (const std::string_view superscript : kSuperscripts)
        if (number == superscript)
            return true;
    return false;
}

} // namespace

std::string WindowsNameProblem(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return {};
    std::string problem;
    if (name.back() == '.' || name.back() == ' ')
        return problem.append("Windows drops the trailing dot or space of '").append(name).append("' and would write another file");
    // A device is known by the part before the first dot, spaces at its end left off: "nul .txt".
    std::string_view stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ')
        stem.remove_suffix(1);
    if (IsDeviceName(stem))
        return problem.append("'").append(name).append("' names the Windows device ").append(stem).append(", not a file");
    return problem;
}

std::filesystem::path OutputPlace(const std::filesystem::path& path)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path place = fs::absolute(path, error).lexically_normal();
    // A link is written through, even one whose target does not exist yet; a loop stops the walk
    // (writing refuses it).
    for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(place, error)); ++hops) {
        const fs::path target = fs::read_symlink(place, error);
        if (error)
            break;
        place = (place.parent_path() / target).lexically_normal();
    }
    const fs::path resolved = fs::weakly_canonical(place, error);
    if (!error)
        place = resolved;
    // "frames/" is the directory "frames".
    if (!place.has_filename() && place.has_relative_path())
        place = place.parent_path();
    return place;
}

bool WouldWriteOver(const std::filesystem::path& output, const std::filesystem::path& kept)
{
    if (OutputPlace(output) == OutputPlace(kept))
        return true;
    std::error_code error;
    return std::filesystem::equivalent(output, kept, error) && !error;
}

std::filesystem::path PicturesDirectoryInUserDirs(std::string_view file, const std::filesystem::path& home)
{
    constexpr std::string_view kKey = "XDG_PICTURES_DIR=";
    std::filesystem::path found;
    while (!file.empty()) {
        const std::size_t end = file.find('\n');
        std::string_view line = file.substr(0, end);
        file = end == std::string_view::npos ? std::string_view{} : file.substr(end + 1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        if (!line.starts_with(kKey))
            continue;
        line.remove_prefix(kKey.size());
        if (line.size() < 2 || line.front() != '"')
            continue;
        const std::size_t close = line.find_last_of('"');
        if (close == 0)
            continue;
        std::string value;
        for (std::size_t at = 1; at < close; ++at) {
            if (line[at] == '\\' && at + 1 < close)
                ++at;
            value += line[at];
        }
        std::filesystem::path folder;
        if (value == "$HOME" || value.starts_with("$HOME/")) {
            const std::string rest = value.substr(5);
            if (rest.find_first_not_of('/') == std::string::npos) {
                found.clear(); // the home folder itself: switched off
                continue;
            }
            folder = home / PathFromUtf8(rest.substr(rest.find_first_not_of('/')));
        } else if (!value.empty() && value.front() == '/') {
            folder = PathFromUtf8(value);
        } else {
            continue; // anything else the file format does not allow
        }
        found = folder;
    }
    return found;
}

} // namespace os
