/*
 * Turns result codes into text, logs them and raises them. CheckDXResult sends a non-zero code to
 * RaiseDXFailure, which takes the log line from DXErrorText and then builds EDirectX, whose
 * constructor looks the text up again through DirectXMessage.
 */
#include "diagnostics/DXTools.h"

#include <cstring>
#include <exception>

#include "diagnostics/UnsichtbareFehler.h"
#include "os/Os.h"

namespace {

std::string DirectXMessage(platform::HRESULT code)
{
    constexpr std::string_view kFrame = "\r\r";
    const std::string text = DXErrorText(code);
    std::string message;
    message.reserve(text.size() + 2 * kFrame.size());
    message.append(kFrame).append(text).append(kFrame);
    return message;
}

} // namespace

EDirectX::EDirectX(platform::HRESULT code) : Exception(DirectXMessage(code)) {}

std::string DXErrorText(platform::HRESULT code)
{
    if (code == 0)
        return "No error";
    if (const std::string_view text = Direct3DErrorText(code); text != kUnrecognizedError)
        return std::string(text);
    if (const std::string_view text = DirectDrawErrorText(code); text != kUnrecognizedError)
        return std::string(text);
    // Has to stay last: DirectInput words unknown codes in its own way, so a table placed after it
    // would never be asked.
    return DirectInputErrorText(code);
}

void RaiseDXFailure(platform::HRESULT code)
{
    // The line in dxerror.txt is best effort: whatever goes wrong with it, the failure itself is
    // still raised, and raised as the same EDirectX.
    try {
        os::AppendToFile(LogDirectory() / "dxerror.txt", DXErrorText(code) + "\r\n");
    } catch (const std::exception&) {
    }
    throw EDirectX(code);
}

void ClearDXRecord(void* record, std::uint32_t size)
{
    if (size < sizeof size)
        RaiseRangeError();
    std::memset(record, 0, size);
    // Comes after the fill, which would wipe it: size 108 leaves 108 in the first four bytes, then
    // zeros.
    std::memcpy(record, &size, sizeof size);
}
