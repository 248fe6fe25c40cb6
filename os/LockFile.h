#pragma once
// The system's part of the instance lock: opening the lock file and trying its lock, in
// InstanceLock.cpp on POSIX and InstanceLockWin32.cpp on Windows. What is made of them (the probe,
// the taking and their messages) is the same everywhere, in LockProbe.cpp. A plain header, for
// the os module's own files.

#include <filesystem>
#include <string>
#include <string_view>

namespace os::lock_file {

// Opens the lock file of the class (InstanceLock::PathFor), creating it, and its folder, when
// missing. A C run-time descriptor (close it with os::Descriptor), or -1 with the reason in error;
// path is the lock file's wherever it could be named.
int Open(std::string_view className, std::filesystem::path& path, std::string& error);

enum class Attempt {
    Taken,  // the lock is this descriptor's until it is closed
    Held,   // someone holds it: another process, or this one through another descriptor
    Failed, // the system could not tell
};

// Tries to take the exclusive lock on the open file without waiting; the reason in error when it
// Failed.
Attempt TryTake(int descriptor, std::string& error);

} // namespace os::lock_file
