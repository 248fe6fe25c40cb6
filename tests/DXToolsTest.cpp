/*
 * Checks how result codes become text, how a result other than DD_OK becomes an exception and a
 * log line, and how a record that begins with its own size is cleared. The text tests set
 * DXErrorText beside the separate Direct3D, DirectDraw and DirectInput lookups, which fixes both
 * the wording and which table answers when two know a code. The CheckDXResult tests run in a
 * fixture that sends the log to a temporary directory through the environment, then compare the
 * exception's message and the content of dxerror.txt. Several of them make the log impossible to
 * write and expect the same exception.
 */
#include "diagnostics/DXTools.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"

using namespace platform;

namespace {

// Looks at the prefix only, because DXErrorText puts the code's digits after it, as in
// "Unrecognized Error: $5".
bool IsUnrecognized(std::string_view text)
{
    return text.starts_with("Unrecognized Error");
}

TEST(DXErrorText, SuccessIsNoError)
{
    EXPECT_EQ(DXErrorText(0), "No error");
}

// Code is unsigned so that values from 0x80000000 up can be written as they are read in
// hexadecimal; the test casts them to the signed HRESULT at the call.
struct TUnknownCase {
    std::uint32_t Code;
    const char* Text;
};

TEST(DXErrorText, UnknownCodeGivesItsUnsignedHexadecimalDigits)
{
    // The rows cover short codes without zero padding (0x5 gives "$5"), upper-case digits, and
    // both sides of the sign bit. As an HRESULT, 0xFFFFFFFF is -1, yet it must print as eight F
    // digits and not with a minus sign.
    const TUnknownCase cases[] = {
        {0x5U, "Unrecognized Error: $5"},
        {0x10U, "Unrecognized Error: $10"},
        {0xABCDU, "Unrecognized Error: $ABCD"},
        {0x7FFFFFFFU, "Unrecognized Error: $7FFFFFFF"},
        {0x80000000U, "Unrecognized Error: $80000000"},
        {0x8BADF00DU, "Unrecognized Error: $8BADF00D"},
        {0x88760001U, "Unrecognized Error: $88760001"}, // DirectDraw's facility, unused code
        {0xFFFFFFFFU, "Unrecognized Error: $FFFFFFFF"},
    };
    for (const TUnknownCase& unknown : cases)
        EXPECT_EQ(DXErrorText(static_cast<HRESULT>(unknown.Code)), unknown.Text);
}

TEST(DXErrorText, DirectDrawDescribesGenericFailure)
{
    // DirectInput describes E_FAIL too, so this line also depends on DirectDraw being asked before
    // it.
    EXPECT_EQ(DXErrorText(E_FAIL), "Generic failure.");
}

struct TPinnedText {
    HRESULT Code;
    const char* Text;
};

// The lines dxerror.txt gets for the failures the program meets, word for word; neighbours in the
// tables stand side by side here, so two rows whose texts were swapped fail.
TEST(DXErrorText, TheDescriptionsOfTheFailuresTheProgramMeetsArePinned)
{
    const TPinnedText cases[] = {
        {DDERR_INVALIDMODE, "DirectDraw does not support the requested display mode."},
        {DDERR_SURFACEISOBSCURED, "The surface is obscured, so access to it is refused."},
        {DDERR_SURFACELOST, "The memory of the surface is gone; the surface must be restored."},
        {DDERR_SURFACENOTATTACHED, "The requested surface is not attached."},
        {DDERR_NOTLOCKED, "The surface is not locked, so it cannot be unlocked."},
        {DDERR_CANTCREATEDC, "No device context can be created for the surface."},
        {DDERR_NODC, "No device context exists for the surface."},
        {DIERR_NOTACQUIRED, "The operation needs the device acquired, and it is not."},
        {DIERR_NOTINITIALIZED, "The DirectInput object has not been initialized."},
        {DIERR_INPUTLOST, "Access to the input device was lost; it must be acquired again."},
    };
    // The code is streamed as unsigned, so a failing row shows a positive decimal number.
    for (const TPinnedText& entry : cases)
        EXPECT_EQ(DXErrorText(entry.Code), entry.Text) << static_cast<std::uint32_t>(entry.Code);
}

// Codes that DirectDraw and DirectInput both describe: the earlier table, DirectDraw, wins.
TEST(DXErrorText, CodeKnownToTwoTablesGetsTheEarlierText)
{
    for (const HRESULT code : {E_FAIL, E_INVALIDARG, E_OUTOFMEMORY, E_NOTIMPL, E_NOINTERFACE,
                               CLASS_E_NOAGGREGATION}) {
        const std::string directDraw(DirectDrawErrorText(code));
        const std::string directInput = DirectInputErrorText(code);
        // These three assertions give the comparison below its meaning: both tables must know the
        // code and word it differently, or an equal text would not show which table had answered.
        ASSERT_FALSE(IsUnrecognized(directDraw)) << code;
        ASSERT_FALSE(IsUnrecognized(directInput)) << code;
        ASSERT_NE(directDraw, directInput) << code;
        EXPECT_EQ(DXErrorText(code), directDraw) << code;
    }
}

TEST(DXErrorText, CodeOnlyDirectInputKnowsGetsItsText)
{
    for (const HRESULT code : {E_ACCESSDENIED, DIERR_INPUTLOST, DIERR_NOTACQUIRED,
                               DIERR_NOTINITIALIZED, DIERR_INSUFFICIENTPRIVS}) {
        // The other two tables must both decline the code first; only then does a description from
        // DXErrorText prove that the lookup went on to DirectInput.
        EXPECT_EQ(Direct3DErrorText(code), kUnrecognizedError) << code;
        EXPECT_EQ(DirectDrawErrorText(code), kUnrecognizedError) << code;
        const std::string text = DXErrorText(code);
        EXPECT_FALSE(IsUnrecognized(text)) << code;
        EXPECT_EQ(text, DirectInputErrorText(code)) << code;
    }
}

// The informational results reach the DirectInput table and each has its own description.
TEST(DXErrorText, PositiveDirectInputCodesAreDescribed)
{
    // The set drops equal strings, so two codes sharing one description would leave five entries
    // and fail the size check at the end.
    std::set<std::string> descriptions;
    for (const HRESULT code : {DI_BUFFEROVERFLOW, DI_POLLEDDEVICE, DI_DOWNLOADSKIPPED,
                               DI_EFFECTRESTARTED, DI_TRUNCATED, DI_TRUNCATEDANDRESTARTED}) {
        EXPECT_EQ(DirectDrawErrorText(code), kUnrecognizedError) << code;
        const std::string text = DXErrorText(code);
        EXPECT_FALSE(IsUnrecognized(text)) << code;
        EXPECT_EQ(text, DirectInputErrorText(code)) << code;
        descriptions.insert(text);
    }
    EXPECT_EQ(descriptions.size(), 6U);
}

// For these codes the expected text is the constant's symbolic name, not a sentence as in the
// DirectDraw and DirectInput tables.
struct TDirect3DCase {
    std::uint32_t Code;
    const char* Name;
};

TEST(DXErrorText, Direct3DAnswersWithSymbolicNames)
{
    // These codes have the same upper half, 0x8876, as most DirectDraw codes below, so only the
    // lower half tells them apart: 0x02BC (700) belongs to Direct3D here, while 0x01C2 (450) is
    // DDERR_SURFACELOST.
    const TDirect3DCase cases[] = {
        {0x887602BCU, "D3DERR_BADMAJORVERSION"},
        {0x887602BDU, "D3DERR_BADMINORVERSION"},
        {0x887602DFU, "D3DERR_INVALIDCURRENTVIEWPORT"},
        {0x88760307U, "D3DERR_NOCURRENTVIEWPORT"},
        {0x88760800U, "D3DERR_INVALIDVERTEXFORMAT"},
        {0x88760826U, "D3DERR_CONFLICTINGTEXTUREPALETTE"},
    };
    for (const TDirect3DCase& entry : cases)
        EXPECT_EQ(DXErrorText(static_cast<HRESULT>(entry.Code)), entry.Name);
}

// Name serves the failure messages only, since a bare number would not tell which constant is
// wrong.
struct TNamedCode {
    const char* Name;
    HRESULT Value;
    std::uint32_t Documented;
};

// The named codes the backends return carry their documented values, and the tables describe them.
TEST(ResultCodes, NamedCodesHaveTheirDocumentedValuesAndDescriptions)
{
    // The expected values are written as literals so that a changed constant fails here. The upper
    // half of a code does not settle its table: DDERR_NOTINITIALIZED is 0x800401F0, outside the
    // 0x8876 range of the other DDERR rows.
    const TNamedCode codes[] = {
        {"E_FAIL", E_FAIL, 0x80004005U},
        {"E_INVALIDARG", E_INVALIDARG, 0x80070057U},
        {"E_OUTOFMEMORY", E_OUTOFMEMORY, 0x8007000EU},
        {"E_NOTIMPL", E_NOTIMPL, 0x80004001U},
        {"DDERR_INVALIDMODE", DDERR_INVALIDMODE, 0x88760078U},
        {"DDERR_SURFACEBUSY", DDERR_SURFACEBUSY, 0x887601AEU},
        {"DDERR_SURFACELOST", DDERR_SURFACELOST, 0x887601C2U},
        {"DDERR_NOTLOCKED", DDERR_NOTLOCKED, 0x88760248U},
        {"DDERR_CANTCREATEDC", DDERR_CANTCREATEDC, 0x88760249U},
        {"DDERR_UNSUPPORTEDMODE", DDERR_UNSUPPORTEDMODE, 0x8876024EU},
        {"DDERR_NODIRECTDRAWHW", DDERR_NODIRECTDRAWHW, 0x88760233U},
        {"DDERR_NOEXCLUSIVEMODE", DDERR_NOEXCLUSIVEMODE, 0x887600E1U},
        {"DDERR_DCALREADYCREATED", DDERR_DCALREADYCREATED, 0x8876026CU},
        {"DDERR_NOTINITIALIZED", DDERR_NOTINITIALIZED, 0x800401F0U},
        {"DIERR_NOTACQUIRED", DIERR_NOTACQUIRED, 0x8007000CU},
        {"DIERR_INPUTLOST", DIERR_INPUTLOST, 0x8007001EU},
        {"DIERR_NOTINITIALIZED", DIERR_NOTINITIALIZED, 0x80070015U},
        {"DIERR_OTHERAPPHASPRIO", DIERR_OTHERAPPHASPRIO, 0x80070005U},
        {"DIERR_ACQUIRED", DIERR_ACQUIRED, 0x800700AAU},
        {"DIERR_INSUFFICIENTPRIVS", DIERR_INSUFFICIENTPRIVS, 0x80040200U},
    };
    for (const TNamedCode& code : codes) {
        EXPECT_EQ(static_cast<std::uint32_t>(code.Value), code.Documented) << code.Name;
        EXPECT_FALSE(IsUnrecognized(DXErrorText(code.Value))) << code.Name;
    }
}

// Checked when compiling: without this base, a handler for Exception would let an EDirectX pass
// by.
static_assert(std::is_base_of_v<Exception, EDirectX>);

TEST(EDirectX, MessageIsTheDescriptionBetweenTwoCarriageReturns)
{
    const EDirectX error(DDERR_SURFACELOST);
    EXPECT_EQ(error.Message(), "\r\r" + DXErrorText(DDERR_SURFACELOST) + "\r\r");
    // The message uses carriage returns alone, unlike the log, whose lines end in "\r\n".
    EXPECT_EQ(error.Message().find('\n'), std::string::npos);
}

// Each test gets a fresh log directory through DXTEST_LOG_DIR; the environment is restored after.
class CheckDXResultTest : public ::testing::Test {
protected:
    // Saves the four variables before changing one, including those that only a single test
    // alters, so that TearDown can undo whatever the test did.
    void SetUp() override
    {
        for (const char* name : {"DXTEST_LOG_DIR", "XDG_STATE_HOME", "HOME", "LOCALAPPDATA"}) {
            const char* value = std::getenv(name);
            // The value is copied at once because a later change to the environment may invalidate
            // the pointer from getenv. An empty optional means the variable was not set, which
            // differs from being set to an empty string.
            saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
        }
        directory_ = test_environment::MakeTemporaryDirectory("dxtools");
        test_environment::SetVariable("DXTEST_LOG_DIR", directory_);
    }

    // GoogleTest calls this after a failed assertion in the test body too, so later tests do not
    // inherit the changed environment.
    void TearDown() override
    {
        for (const TSavedVariable& variable : saved_) {
            if (variable.Value)
                test_environment::SetVariable(variable.Name.c_str(), *variable.Value);
            else
                test_environment::UnsetVariable(variable.Name.c_str());
        }
        // The overload with an error code does not throw on a file system error, so a directory
        // that cannot be deleted does not fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }

    std::filesystem::path ErrorFile() const { return directory_ / "dxerror.txt"; }

    // Replaces the file's content. Binary mode keeps "\r\n" as it is; in text mode Windows would
    // write the line feed as another "\r\n" pair.
    static void WriteFile(const std::filesystem::path& file, std::string_view text)
    {
        std::ofstream stream(file, std::ios::binary);
        stream << text;
    }

    // The message of the EDirectX that CheckDXResult raises for code.
    static std::string MessageOfFailure(HRESULT code)
    {
        // Only EDirectX is caught. If a log that cannot be written raised some other type, it
        // would leave this function and fail the test, which is what the tests with an unusable
        // log rely on.
        try {
            CheckDXResult(code);
        } catch (const EDirectX& error) {
            return error.Message();
        }
        // Records the failure without stopping; the empty string returned next cannot equal a
        // framed text, so the caller's comparison fails as well.
        ADD_FAILURE() << "CheckDXResult(" << code << ") raised nothing";
        return {};
    }

    static std::string Framed(const std::string& text) { return "\r\r" + text + "\r\r"; }

    std::filesystem::path directory_;

private:
    struct TSavedVariable {
        std::string Name;
        std::optional<std::string> Value;
    };
    std::vector<TSavedVariable> saved_;
};

TEST_F(CheckDXResultTest, SuccessWritesNothingAndRaisesNothing)
{
    EXPECT_NO_THROW(CheckDXResult(DD_OK));
    // Success must not even create an empty log, so the test asks whether the file exists.
    EXPECT_FALSE(std::filesystem::exists(ErrorFile()));
}

TEST_F(CheckDXResultTest, InformationalResultIsAFailure)
{
    // The code is positive, so a check that took only negative results as failures would let it
    // through.
    const std::string text = DirectInputErrorText(DI_BUFFEROVERFLOW);
    EXPECT_EQ(MessageOfFailure(DI_BUFFEROVERFLOW), Framed(text));
    EXPECT_EQ(ReadWholeFile(ErrorFile()), text + "\r\n");
}

TEST_F(CheckDXResultTest, FailuresAppendOneLineEachInOrder)
{
    // The earlier line shows that the log is opened for appending: after two failures the file
    // must hold three lines, with this one still first.
    WriteFile(ErrorFile(), "from an earlier run\r\n");
    const std::string lost(DirectDrawErrorText(DDERR_SURFACELOST));

    EXPECT_EQ(MessageOfFailure(DDERR_SURFACELOST), Framed(lost));
    EXPECT_EQ(MessageOfFailure(5), Framed("Unrecognized Error: $5"));

    EXPECT_EQ(ReadWholeFile(ErrorFile()),
              "from an earlier run\r\n" + lost + "\r\nUnrecognized Error: $5\r\n");
}

TEST_F(CheckDXResultTest, LogDirectoryUnderARegularFileStillRaisesTheSameError)
{
    // Nothing can be created below a regular file, so the directory "file/sub" cannot come into
    // being and the log cannot be opened. The caller must still get the DirectX error, not the
    // file system's.
    WriteFile(directory_ / "file", "");
    test_environment::SetVariable("DXTEST_LOG_DIR", directory_ / "file" / "sub");
    EXPECT_EQ(MessageOfFailure(DDERR_SURFACELOST), Framed(DXErrorText(DDERR_SURFACELOST)));
}

TEST_F(CheckDXResultTest, LogFileThatIsADirectoryStillRaisesTheSameError)
{
    // A directory at the log's own path cannot be opened for writing. The last check shows that it
    // was not replaced to make room for the file.
    std::filesystem::create_directory(ErrorFile());
    EXPECT_EQ(MessageOfFailure(DIERR_INPUTLOST), Framed(DXErrorText(DIERR_INPUTLOST)));
    EXPECT_TRUE(std::filesystem::is_directory(ErrorFile()));
}

// The default log directory cannot be made (its parent is a regular file): LogDirectory itself
// fails, and the failure is still raised as EDirectX.
TEST_F(CheckDXResultTest, UnusableDefaultLogDirectoryStillRaisesTheSameError)
{
    // All the variables that may supply the default are pointed at the same regular file, so the
    // test does not depend on which one the platform uses. SetUp saved them beforehand.
    WriteFile(directory_ / "file", "");
    test_environment::UnsetVariable("DXTEST_LOG_DIR");
    test_environment::SetVariable("XDG_STATE_HOME", directory_ / "file");
    test_environment::SetVariable("HOME", directory_ / "file");
    test_environment::SetVariable("LOCALAPPDATA", directory_ / "file"); // the default on Windows
    EXPECT_EQ(MessageOfFailure(E_FAIL), Framed("Generic failure."));
}

TEST(ClearDXRecord, ZeroesTheRecordAndStoresItsSize)
{
    // The guard value is not zero, so it shows both a byte that was not cleared and a write past
    // the end. For size 124 the buffer has 132 bytes: 0 to 3 hold the size, 4 to 123 become zero
    // and 124 to 131 keep 0xAB.
    constexpr std::uint8_t kGuard = 0xAB;
    constexpr std::size_t kGuardBytes = 8;
    for (const std::uint32_t size : {124U, 100U}) {
        std::vector<std::uint8_t> memory(size + kGuardBytes, kGuard);
        ClearDXRecord(memory.data(), size);

        std::uint32_t stored = 0;
        // Copying the bytes avoids reading them through a pointer of another type.
        std::memcpy(&stored, memory.data(), sizeof stored);
        EXPECT_EQ(stored, size);
        for (std::size_t i = sizeof stored; i < size; ++i)
            ASSERT_EQ(memory[i], 0) << "size " << size << ", byte " << i;
        for (std::size_t i = size; i < memory.size(); ++i)
            ASSERT_EQ(memory[i], kGuard) << "size " << size << ", byte " << i << " beyond";
    }
}

TEST(ClearDXRecord, RecordWithoutRoomForItsSizeIsARangeError)
{
    // The size field needs four bytes, so 3 is the largest size that must be refused. The
    // unchanged bytes prove that the refusal comes before the first write.
    for (const std::uint32_t size : {0U, 3U}) {
        std::array<std::uint8_t, 4> memory{};
        memory.fill(0xAB);
        EXPECT_THROW(ClearDXRecord(memory.data(), size), ERangeError) << size;
        for (const std::uint8_t byte : memory)
            EXPECT_EQ(byte, 0xAB) << size;
    }
}

} // namespace
