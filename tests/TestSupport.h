#pragma once
// Shared fixtures: a private log directory per test, and the HUD off in the headless backend.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "TestEnvironment.h"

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
    std::string Read(const char* file) const
    {
        std::ifstream in(path_ / file, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        return content.str();
    }

private:
    std::filesystem::path path_;
    std::string previous_;
};
