// Both Windows programs carry their application manifest and their version, read back as Windows
// reads them: the manifest resource through the resource calls, the version through
// GetFileVersionInfoW. The programs' paths come as arguments (Unix paths, on wine's Z: drive).

#include <cstdlib>
#include <string>
#include <vector>

#include <windows.h>

#include <gtest/gtest.h>

namespace {

std::vector<std::wstring> gPrograms;

std::wstring WindowsPath(const char* unixPath)
{
    std::wstring path = L"Z:";
    for (const char* at = unixPath; *at != '\0'; ++at)
        path.push_back(*at == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(*at)));
    return path;
}

std::string Manifest(const std::wstring& program)
{
    const HMODULE module = ::LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (module == nullptr)
        return "cannot load: error " + std::to_string(::GetLastError());
    std::string text;
    if (const HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) {
        const HGLOBAL loaded = ::LoadResource(module, found);
        const char* bytes = static_cast<const char*>(::LockResource(loaded));
        if (bytes != nullptr)
            text.assign(bytes, ::SizeofResource(module, found));
    }
    ::FreeLibrary(module);
    return text;
}

// The icon group Explorer shows, loaded as Windows loads it, at the sizes the .ico holds.
TEST(ResourcesTest, EveryProgramCarriesTheIcon)
{
    ASSERT_EQ(gPrograms.size(), 2U);
    for (const std::wstring& program : gPrograms) {
        SCOPED_TRACE(std::string(program.begin(), program.end()));
        const HMODULE module =
            ::LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module, nullptr) << "error " << ::GetLastError();
        EXPECT_NE(::FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14)), nullptr) << "no icon group";
        for (const int size : {16, 32, 48}) {
            const HANDLE icon = ::LoadImageW(module, MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, 0);
            EXPECT_NE(icon, nullptr) << size << " px, error " << ::GetLastError();
            if (icon != nullptr)
                ::DestroyIcon(static_cast<HICON>(icon));
        }
        ::FreeLibrary(module);
    }
}

TEST(ResourcesTest, EveryProgramCarriesTheManifest)
{
    ASSERT_EQ(gPrograms.size(), 2U);
    for (const std::wstring& program : gPrograms) {
        SCOPED_TRACE(std::string(program.begin(), program.end()));
        const std::string manifest = Manifest(program);
        for (const char* part : {
                 "<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true</longPathAware>",
                 ">PerMonitorV2, PerMonitor</dpiAwareness>",
                 ">true/pm</dpiAware>",
                 "level=\"asInvoker\"",
                 "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", // Windows 7
                 "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", // 8
                 "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", // 8.1
                 "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", // 10 and 11
             })
            EXPECT_NE(manifest.find(part), std::string::npos) << part << " is missing in:\n" << manifest;
    }
}

std::wstring VersionString(const std::vector<char>& info, const wchar_t* name)
{
    void* value = nullptr;
    UINT length = 0;
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (!::VerQueryValueW(info.data(), key.c_str(), &value, &length) || length == 0)
        return L"(none)";
    return std::wstring(static_cast<const wchar_t*>(value));
}

TEST(ResourcesTest, EveryProgramCarriesTheProjectsVersion)
{
    ASSERT_EQ(gPrograms.size(), 2U);
    const std::wstring names[] = {L"dxtest.exe", L"dxtest-render.exe"};
    for (std::size_t index = 0; index < gPrograms.size(); ++index) {
        const std::wstring& program = gPrograms[index];
        SCOPED_TRACE(std::string(program.begin(), program.end()));
        DWORD ignored = 0;
        const DWORD size = ::GetFileVersionInfoSizeW(program.c_str(), &ignored);
        ASSERT_NE(size, 0U) << "no version resource, error " << ::GetLastError();
        std::vector<char> info(size);
        ASSERT_TRUE(::GetFileVersionInfoW(program.c_str(), 0, size, info.data()));

        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
        EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDU);
        EXPECT_EQ(fixed->dwFileVersionMS, (DWORD{DXTEST_VERSION_MAJOR} << 16U) | DXTEST_VERSION_MINOR);
        EXPECT_EQ(fixed->dwFileVersionLS, DWORD{DXTEST_VERSION_PATCH} << 16U);
        EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
        EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

        EXPECT_EQ(VersionString(info, L"FileVersion"), L"" DXTEST_VERSION_TEXT);
        EXPECT_EQ(VersionString(info, L"ProductVersion"), L"" DXTEST_VERSION_TEXT);
        EXPECT_EQ(VersionString(info, L"ProductName"), L"dxtest");
        EXPECT_EQ(VersionString(info, L"OriginalFilename"), names[index]);
        EXPECT_NE(VersionString(info, L"FileDescription"), L"(none)");
    }
}

} // namespace

// dxtest-resources-tests DXTEST_EXE DXTEST_RENDER_EXE (Unix paths)
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    for (int index = 1; index < argc; ++index)
        gPrograms.push_back(WindowsPath(argv[index]));
    return RUN_ALL_TESTS();
}
