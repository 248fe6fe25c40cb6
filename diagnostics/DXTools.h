#pragma once
// Checking of display and input results. Every result the program looks at goes through
// CheckDXResult: 0 goes on, anything else is written as one line to dxerror.txt and raised as
// EDirectX. Nothing is retried and nothing is handled locally.

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/Errors.h"
#include "diagnostics/ResultCodes.h"

// A failed display or input call. The message is the description of the result code between two
// carriage returns on each side (no line feeds); the code itself is not kept.
class EDirectX : public Exception {
public:
    explicit EDirectX(platform::HRESULT code);
};

// What a description table answers for a code it does not know.
inline constexpr std::string_view kUnrecognizedError = "Unrecognized Error";

// The description tables, one per component. Direct3D answers with the constant's symbolic name,
// DirectDraw and DirectInput with a description. DirectInput answers an unknown code with
// "Unrecognized Error: $" and the code in upper-case hexadecimal, so it never answers exactly
// kUnrecognizedError.
std::string_view Direct3DErrorText(platform::HRESULT code);
std::string_view DirectDrawErrorText(platform::HRESULT code);
std::string DirectInputErrorText(platform::HRESULT code);

// "No error" for 0; otherwise the answer of the first table, in the order Direct3D, DirectDraw,
// DirectInput, that knows the code.
std::string DXErrorText(platform::HRESULT code);

// The failing path of CheckDXResult, kept out of line so that the check itself stays a compare
// and a cold call: appends the description to dxerror.txt (best effort; every failure of that is
// swallowed), then raises EDirectX.
[[noreturn]] void RaiseDXFailure(platform::HRESULT code);

inline void CheckDXResult(platform::HRESULT code)
{
    if (code != 0) [[unlikely]]
        RaiseDXFailure(code);
}

// Prepares a size-prefixed description record: fills its size bytes with 0 and stores size in its
// first 32-bit field. Raises ERangeError, touching nothing, when size leaves no room for that
// field.
void ClearDXRecord(void* record, std::uint32_t size);
