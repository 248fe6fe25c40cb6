#pragma once
// Shared fixtures: reading a whole file, a private log directory per test, and clocks the test
// moves itself.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestEnvironment.h"
#include "os/Os.h"

// The whole file, byte for byte; empty when it cannot be read.
inline std::string ReadWholeFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Points DXTEST_LOG_DIR at a fresh directory for the test's lifetime, so no test writes into the
// user's real log and every test starts without fehler.txt and dxerror.txt.
class TemporaryLogDirectory {
public:
    TemporaryLogDirectory()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = info != nullptr ? std::string(info->test_suite_name()) + "." + info->name() : "test";
        for (char& c : name)
            if (c == '/')
                c = '_';
        path_ = std::filesystem::temp_directory_path() / ("dxtest-" + std::to_string(::getpid()) + "-" + name);
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
        if (const char* old = std::getenv("DXTEST_LOG_DIR"))
            previous_ = old;
        test_environment::SetVariable("DXTEST_LOG_DIR", path_);
    }
    ~TemporaryLogDirectory()
    {
        if (previous_.empty())
            test_environment::UnsetVariable("DXTEST_LOG_DIR");
        else
            test_environment::SetVariable("DXTEST_LOG_DIR", previous_);
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& Path() const { return path_; }
    std::string Read(const char* file) const { return ReadWholeFile(path_ / file); }

private:
    std::filesystem::path path_;
    std::string previous_;
};

// Clocks that stand still until the test moves them: Now by Advance, the local seconds by
// setting Second. A wait jumps the steady clock to its deadline and is recorded. The clocks
// handed out refer to this object, which must outlive whatever reads them.
class FakeClock {
public:
    static constexpr std::int64_t kMillisecond = 1'000'000;

    FakeClock() = default;
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    os::Clock Clocks()
    {
        return {[this] { return Now; },
                [this](std::int64_t deadline) {
                    Waits.push_back(deadline);
                    if (deadline > Now)
                        Now = deadline;
                },
                [this] { return Second; }};
    }
    void Advance(std::int64_t milliseconds) { Now += milliseconds * kMillisecond; }

    std::int64_t Now = 1'000 * kMillisecond; // some way in: the steady clock's zero lies anywhere
    int Second = 0;
    std::vector<std::int64_t> Waits; // every deadline waited for, in order
};
