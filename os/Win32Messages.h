#pragma once
// The system's own text for a Win32 error code, for the Windows files of the OS module. A plain
// header: the code is a DWORD, spelt here without <windows.h>.

#include <string>

namespace os {

// The message for error (a GetLastError() code) without its line end; "system error N" when the
// system has none.
std::string SystemMessage(unsigned long error);

} // namespace os
