#pragma once
// Files written whole or not at all. The bytes go to a new file beside the target, which is then
// renamed onto it: a reader sees the old content or the new one, never a part, and a failed write
// leaves the target as it was.
//
// Only a regular file is ever replaced. A symbolic link is followed, so the file it leads to is
// written and the link stays; a directory, device, FIFO or socket is refused, never replaced.

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string_view>

namespace os {

// A file that cannot be written; the message names the file and the reason.
class EFileWrite : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Makes bytes the whole content of target (after following its links). An existing file keeps its
// permission bits (not the set-id bits) and, where the writer may keep them, its owner and group;
// a new one gets 0666 less the umask. Raises EFileWrite, and then the target is unchanged and no
// temporary file is left.
void WriteFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);
void WriteFileAtomically(const std::filesystem::path& target, std::string_view text);

// Raises EFileWrite unless WriteFileAtomically(target, ...) could write the target now: the same
// links followed, the same kinds of file refused, and a temporary file of the very name length the
// write uses created and removed again. Leaves the target untouched.
void CheckWritableAtomically(const std::filesystem::path& target);

} // namespace os
