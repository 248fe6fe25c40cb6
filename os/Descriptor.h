#pragma once
// A file descriptor owned by a scope, for the OS module's own files: closed when the scope ends,
// whichever way it ends. Windows' C run time spells close _close.

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace os {

class Descriptor {
public:
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (descriptor_ >= 0)
            CloseDescriptor(descriptor_);
    }
    int Get() const { return descriptor_; }
    // Hands the descriptor over to the caller: this scope no longer closes it.
    int Release()
    {
        const int descriptor = descriptor_;
        descriptor_ = -1;
        return descriptor;
    }
    // Closes now, so that a failing close can be reported.
    int Close()
    {
        const int result = CloseDescriptor(descriptor_);
        descriptor_ = -1;
        return result;
    }

private:
    static int CloseDescriptor(int descriptor)
    {
#ifdef _WIN32
        return ::_close(descriptor);
#else
        return ::close(descriptor);
#endif
    }

    int descriptor_;
};

} // namespace os
