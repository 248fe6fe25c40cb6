// The end-to-end cases' eyes on a message box: dxtest-box-text TITLE prints the texts inside the
// top-level window titled TITLE (the message and the buttons), one a line in UTF-8, and ends with
// 0; 1 when there is no such window. Windows keeps a control's text with the window, so another
// process reads it as the user sees it.

#include <cstdio>
#include <string>

#include <windows.h>

namespace {

void PrintText(HWND window)
{
    wchar_t text[4096];
    const int length = ::GetWindowTextW(window, text, static_cast<int>(std::size(text)));
    if (length <= 0)
        return;
    char utf8[3 * std::size(text) + 1];
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text, length, utf8, static_cast<int>(sizeof utf8) - 1,
                                            nullptr, nullptr);
    std::fwrite(utf8, 1, static_cast<std::size_t>(bytes), stdout);
    std::fputc('\n', stdout);
}

BOOL CALLBACK PrintChild(HWND child, LPARAM)
{
    PrintText(child);
    return TRUE;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: dxtest-box-text TITLE\n", stderr);
        return 2;
    }
    const std::string title = argv[1];
    const HWND box = ::FindWindowW(nullptr, std::wstring(title.begin(), title.end()).c_str());
    if (box == nullptr)
        return 1;
    ::EnumChildWindows(box, PrintChild, 0);
    return 0;
}
