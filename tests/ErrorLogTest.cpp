/*
 * Checks the text and the location of the error log. Each WriteErrorLog call appends a group of
 * three CRLF-terminated lines to fehler.txt: the message, the current exit code and an address.
 * The fixture supplies a temporary directory for the log, and the tests of other locations change
 * environment variables on top of that. Exit code and environment belong to the whole process, so
 * both are put back when a test ends.
 */
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <fstream>
#include <optional>

#include "TestSupport.h"
#include "diagnostics/UnsichtbareFehler.h"
#include "runtime/Errors.h"
#include "runtime/Process.h"

namespace {

// Saves and restores one environment variable.
class EnvironmentVariable {
public:
    // Keeps only the pointer to the name, so the name must outlive the object; the tests pass
    // literals.
    explicit EnvironmentVariable(const char* name) : name_(name)
    {
        // The value is copied because a later change to the environment may invalidate getenv's
        // pointer. A variable that was not set leaves saved_ empty, and the destructor then unsets
        // it instead of setting it to an empty text.
        if (const char* value = std::getenv(name))
            saved_ = value;
    }
    ~EnvironmentVariable()
    {
        if (saved_)
            test_environment::SetVariable(name_, *saved_);
        else
            test_environment::UnsetVariable(name_);
    }
    void Set(const std::filesystem::path& value) { test_environment::SetVariable(name_, value); }
    void Unset() { test_environment::UnsetVariable(name_); }

private:
    const char* name_;
    std::optional<std::string> saved_;
};

struct ErrorLogTest : ::testing::Test {
    // The other tests expect "Fehlernummer: 0", so no exit code may carry over into them.
    ~ErrorLogTest() override { SetExitCode(0); }
    TemporaryLogDirectory logs;
};

TEST_F(ErrorLogTest, TheFirstGroupCreatesTheFileAndLaterOnesAppend)
{
    // Initialising and finalising each write a group of their own, hence three groups from these
    // three calls.
    InitialiseErrorLog();
    WriteErrorLog("InitAll");
    FinaliseErrorLog();
    EXPECT_EQ(logs.Read("fehler.txt"),
              "Programm wurde gestartet.\r\nFehlernummer: 0\r\nAn der Adresse: 00000000\r\n"
              "InitAll\r\nFehlernummer: 0\r\nAn der Adresse: 00000000\r\n"
              "Programm wurde beendet:\r\nFehlernummer: 0\r\nAn der Adresse: 00000000\r\n");
}

TEST_F(ErrorLogTest, AnExistingLogIsAppendedToNotOverwritten)
{
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // log is opened. Binary mode keeps Windows from turning \r\n into \r\r\n.
    std::ofstream(logs.Path() / "fehler.txt", std::ios::binary) << "earlier run\r\n";
    WriteErrorLog("x");
    EXPECT_EQ(logs.Read("fehler.txt"), "earlier run\r\nx\r\nFehlernummer: 0\r\nAn der Adresse: 00000000\r\n");
}

TEST_F(ErrorLogTest, TheSecondLineCarriesTheExitCodeOfThisMoment)
{
    for (const auto& [code, text] : {std::pair{1, "1"}, {-5, "-5"}, {217, "217"}, {0, "0"}}) {
        // Without this the groups would pile up and the exact comparison would fail from the
        // second code on.
        std::filesystem::remove(logs.Path() / "fehler.txt");
        SetExitCode(code);
        WriteErrorLog("m");
        EXPECT_EQ(logs.Read("fehler.txt"), std::string("m\r\nFehlernummer: ") + text + "\r\nAn der Adresse: 00000000\r\n");
    }
}

TEST_F(ErrorLogTest, TheMessageIsWrittenUnchanged)
{
    // Lone carriage returns, UTF-8 bytes and 5000 further characters would reveal any trimming,
    // conversion or cut-off.
    const std::string message = "\r\rGeneric failure.\r\r mit Umlaut \xc3\xbc " + std::string(5000, 'x');
    WriteErrorLog(message);
    EXPECT_EQ(logs.Read("fehler.txt"), message + "\r\nFehlernummer: 0\r\nAn der Adresse: 00000000\r\n");
}

TEST_F(ErrorLogTest, ALogThatCannotBeWrittenRaisesAnInputOutputError)
{
    // Under a regular file no directory can exist, whoever runs the test (root included).
    std::ofstream(logs.Path() / "plain-file") << "x";
    EnvironmentVariable directory("DXTEST_LOG_DIR");
    directory.Set((logs.Path() / "plain-file" / "sub").string());
    EXPECT_THROW(WriteErrorLog("lost"), EInOutError);
    // A fehler.txt that is a directory cannot be opened either.
    directory.Set(logs.Path().string());
    std::filesystem::create_directory(logs.Path() / "fehler.txt");
    EXPECT_THROW(WriteErrorLog("lost"), EInOutError);
}

TEST_F(ErrorLogTest, TheConfiguredDirectoryIsNeverCreated)
{
    EnvironmentVariable directory("DXTEST_LOG_DIR");
    // Only the last folder is absent here; its parent exists, so creating it would have been
    // possible.
    directory.Set((logs.Path() / "missing").string());
    EXPECT_THROW(WriteErrorLog("lost"), EInOutError);
    EXPECT_FALSE(std::filesystem::exists(logs.Path() / "missing"));
}

TEST_F(ErrorLogTest, TheDefaultDirectoryFollowsXdgStateHomeThenHomeAndIsPrivate)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows keeps the logs in %LOCALAPPDATA%\\dxtest; XDG folders and modes are POSIX";
#else
    EnvironmentVariable directory("DXTEST_LOG_DIR"), state("XDG_STATE_HOME"), home("HOME");
    // The default location is reached only while this variable is unset.
    directory.Unset();

    // Nothing has created this folder: unlike a configured directory, the default one is made by
    // WriteErrorLog, missing parents included.
    state.Set((logs.Path() / "state").string());
    WriteErrorLog("a");
    EXPECT_TRUE(std::filesystem::exists(logs.Path() / "state" / "dxtest" / "fehler.txt"));
    struct stat info {};
    ASSERT_EQ(::stat((logs.Path() / "state" / "dxtest").c_str(), &info), 0);
    // The mask drops the file type bits; 0700 leaves access to the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0700U);

    // HOME counts only once XDG_STATE_HOME is gone, and the path then gains .local/state before
    // dxtest.
    state.Unset();
    home.Set((logs.Path() / "home").string());
    WriteErrorLog("b");
    EXPECT_TRUE(std::filesystem::exists(logs.Path() / "home" / ".local" / "state" / "dxtest" / "fehler.txt"));
#endif
}

// On every system the folder named by LOCALAPPDATA is only Windows's default; the name is not
// ASCII, so the wide calls are the ones that find it.
TEST_F(ErrorLogTest, OnWindowsTheDefaultDirectoryIsLocalAppData)
{
#ifndef _WIN32
    GTEST_SKIP() << "only Windows keeps its logs in %LOCALAPPDATA%";
#else
    EnvironmentVariable directory("DXTEST_LOG_DIR"), localAppData("LOCALAPPDATA");
    directory.Unset();
    const auto local = logs.Path() / std::filesystem::path(u8"Lokal \u00e4\u03a9");
    // Only the LOCALAPPDATA folder itself is prepared; the dxtest folder inside it is left for
    // WriteErrorLog to create.
    std::filesystem::create_directories(local);
    localAppData.Set(local);
    WriteErrorLog("a");
    EXPECT_TRUE(std::filesystem::exists(local / "dxtest" / "fehler.txt"));
#endif
}

} // namespace
