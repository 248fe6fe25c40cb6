#include "tools/render/OutputFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/platform/Platform.h"
#include "shell/platform/PixelFormat.h"
#include "tools/render/RenderOptions.h"

namespace {

std::filesystem::path DirectoryOf(const std::filesystem::path& file)
{
    const std::filesystem::path parent = file.parent_path();
    return parent.empty() ? std::filesystem::path(".") : parent;
}

// A name beside the target that no other writer uses: hidden, with the process id and a counter.
std::filesystem::path SideName(const std::filesystem::path& file, const char* purpose)
{
    static unsigned counter = 0;
    return DirectoryOf(file) / ("." + file.filename().string() + "." + purpose + "-" + std::to_string(::getpid()) +
                                "-" + std::to_string(counter++));
}

[[noreturn]] void RaiseWriteError(const std::filesystem::path& file, int error)
{
    throw std::runtime_error("cannot write " + file.string() + ": " + std::strerror(error));
}

// Tries to create (and then removes) a file in the directory: unlike access(), this also holds for
// root, read-only mounts and access control lists. Returns 0 or the errno of the failure.
int ProbeWritable(const std::filesystem::path& directory)
{
    const std::filesystem::path probe = SideName(directory / "probe", "render");
    const int descriptor = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return errno;
    ::close(descriptor);
    ::unlink(probe.c_str());
    return 0;
}

} // namespace

void WriteFileAtomically(const std::filesystem::path& file, std::span<const std::uint8_t> bytes)
{
    const std::filesystem::path temporary = SideName(file, "tmp");
    const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0)
        RaiseWriteError(file, errno);
    auto fail = [&](int error) {
        ::unlink(temporary.c_str());
        RaiseWriteError(file, error);
    };
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(descriptor);
            fail(error);
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    if (::close(descriptor) != 0)
        fail(errno);
    if (::rename(temporary.c_str(), file.c_str()) != 0)
        fail(errno);
}

void CheckOutputFile(const std::filesystem::path& file)
{
    if (file.empty())
        throw UsageError("an output path is empty");
    std::error_code ignored;
    if (std::filesystem::is_directory(file, ignored))
        throw UsageError("cannot write " + file.string() + ": it is a directory");
    if (const int error = ProbeWritable(DirectoryOf(file)); error != 0)
        throw UsageError("cannot write " + file.string() + ": " + std::strerror(error));
}

void CheckOutputDirectory(const std::filesystem::path& directory)
{
    if (directory.empty())
        throw UsageError("an output directory is empty");
    std::error_code status;
    const bool exists = std::filesystem::exists(directory, status);
    if (exists && !std::filesystem::is_directory(directory, status))
        throw UsageError("cannot write into " + directory.string() + ": not a directory");
    const std::filesystem::path tried = exists ? directory : DirectoryOf(directory.lexically_normal());
    if (const int error = ProbeWritable(tried); error != 0)
        throw UsageError("cannot write into " + directory.string() + ": " + std::strerror(error));
}

std::vector<std::uint8_t> EncodePng(std::span<const std::uint16_t> picture)
{
    constexpr int width = platform::kScreenWidth;
    constexpr int height = platform::kScreenHeight;
    if (picture.size() != static_cast<std::size_t>(width) * height)
        throw std::runtime_error("a picture of " + std::to_string(picture.size()) + " pixels is not 640 x 480");

    std::vector<std::uint8_t> rgb;
    rgb.reserve(picture.size() * 3);
    for (const std::uint16_t pixel : picture) {
        rgb.push_back(platform::WidenChannel((pixel >> 10U) & 31U));
        rgb.push_back(platform::WidenChannel((pixel >> 5U) & 31U));
        rgb.push_back(platform::WidenChannel(pixel & 31U));
    }

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    if (png_image_write_get_memory_size(image, size, 0, rgb.data(), 0, nullptr) == 0)
        throw std::runtime_error(std::string("libpng: ") + image.message);
    std::vector<std::uint8_t> encoded(size);
    if (png_image_write_to_memory(&image, encoded.data(), &size, 0, rgb.data(), 0, nullptr) == 0)
        throw std::runtime_error(std::string("libpng: ") + image.message);
    encoded.resize(size);
    return encoded;
}
