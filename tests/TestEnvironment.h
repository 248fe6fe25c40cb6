#pragma once
// Environment variables and temporary folders for tests, the same on POSIX and on Windows (where
// the wide environment is set, so that folders outside the ANSI code page survive).

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

namespace test_environment {

inline void SetVariable(const char* name, const std::filesystem::path& value)
{
#ifdef _WIN32
    const std::filesystem::path wideName = std::u8string(name, name + std::char_traits<char>::length(name));
    ::_wputenv_s(wideName.c_str(), value.c_str());
#else
    ::setenv(name, value.c_str(), 1);
#endif
}

inline void UnsetVariable(const char* name)
{
#ifdef _WIN32
    const std::filesystem::path wideName = std::u8string(name, name + std::char_traits<char>::length(name));
    ::_wputenv_s(wideName.c_str(), L""); // an empty value removes the variable
#else
    ::unsetenv(name);
#endif
}

// A new, empty folder below the system's temporary folder, named prefix-<random>.
inline std::filesystem::path MakeTemporaryDirectory(std::string_view prefix)
{
    std::random_device seed;
    std::mt19937_64 numbers(seed());
    for (;;) {
        const auto directory =
            std::filesystem::temp_directory_path() / (std::string(prefix) + "-" + std::to_string(numbers()));
        if (std::filesystem::create_directory(directory))
            return directory;
    }
}

} // namespace test_environment
