#pragma once
// The single-instance key: a lock file named after the window class. The process that creates the
// window holds an exclusive lock on it until it ends; the kernel drops the lock with the process,
// so a crash never leaves a stale instance behind.

#include <filesystem>
#include <string>
#include <string_view>

namespace os {

class InstanceLock {
public:
    InstanceLock() = default;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock();

    // $XDG_RUNTIME_DIR/dxtest-<class>.lock, or dxtest-<uid>/dxtest-<class>.lock in the temporary
    // directory when that is not set; that directory is made with mode 0700 and used only while it
    // is this user's, writable by nobody else, and no symbolic link.
    // On Windows: %LOCALAPPDATA%\dxtest\dxtest-<class>.lock (InstanceLockWin32.cpp). How the lock is
    // probed and taken is the same on every system (LockProbe.cpp); only the file and its lock are
    // each system's (LockFile.h).
    static std::filesystem::path PathFor(std::string_view className);
    // dxtest-<class>.lock, the class kept to one path component (anything but letters, digits, '-'
    // and '_' becomes '_').
    static std::string FileNameFor(std::string_view className)
    {
        std::string name = "dxtest-";
        for (const char character : className) {
            const bool plain = (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z') ||
                               (character >= '0' && character <= '9') || character == '-' || character == '_';
            name += plain ? character : '_';
        }
        return name + ".lock";
    }

    // True when a lock of this class is held, by another process or by this one.
    static bool IsHeld(std::string_view className);

    // Takes the lock and holds it for the life of this object. False, with the reason in error,
    // when it is held already or the lock file cannot be opened.
    bool Take(std::string_view className, std::string& error);
    // Lets go of the lock, if it is held; another process may take it from then on.
    void Release();

private:
    int descriptor_ = -1;
};

} // namespace os
