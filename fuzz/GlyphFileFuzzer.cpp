// Fuzzes the glyph loader with any file: the input is written to a file and loaded, then the
// glyphs are freed. A file of at least 921,600 bytes must load, each glyph holding its record byte
// for byte; a shorter one must fail with EInOutError. Anything else (a crash, another error, a
// leak, a glyph left behind by GibSchriftFrei) is a fault.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

#include "fuzz/ScratchFolder.h"
#include "runtime/Errors.h"
#include "world/scene/Menu1.h"

namespace {

[[noreturn]] void Fault(const char* what, std::size_t size)
{
    std::fprintf(stderr, "glyph loader fault with a file of %zu bytes: %s\n", size, what);
    std::abort();
}

// The one file the loader reads, in a private folder.
class TScratchFile {
public:
    const std::filesystem::path& Write(const std::uint8_t* data, std::size_t size)
    {
        const int descriptor = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (descriptor < 0) {
            std::perror("open");
            std::abort();
        }
        for (std::size_t written = 0; written < size;) {
            const ssize_t n = ::write(descriptor, data + written, size - written);
            if (n < 0) {
                std::perror("write");
                std::abort();
            }
            written += static_cast<std::size_t>(n);
        }
        ::close(descriptor);
        return file_;
    }

private:
    TScratchFolder folder_;
    std::filesystem::path file_ = folder_.Path() / "font.mtx";
};

TScratchFile* scratch = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static TScratchFile file;
    scratch = &file;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::filesystem::path& file = scratch->Write(data, size);
    bool loaded = false;
    try {
        LadeSchrift(file);
        loaded = true;
    } catch (const EInOutError& error) {
        if (error.Message().empty())
            Fault("EInOutError without a message", size);
    }
    if (size >= kGlyphFileSize) {
        if (!loaded)
            Fault("a whole file did not load", size);
        for (std::size_t i = 0; i < kZeichenAnzahl; ++i)
            if (!Schrift[i] || std::memcmp(Schrift[i]->data(), data + i * sizeof(TForm), sizeof(TForm)) != 0)
                Fault("a glyph differs from its record", size);
    } else if (loaded) {
        Fault("a short file loaded", size);
    }
    GibSchriftFrei();
    for (const auto& glyph : Schrift)
        if (glyph)
            Fault("GibSchriftFrei left a glyph", size);
    return 0;
}
