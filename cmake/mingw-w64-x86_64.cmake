# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (posix thread model: std::mutex and
# std::thread work, which GoogleTest needs). scripts/windows-deps builds SDL2, libpng, zlib and
# GoogleTest for it into DXTEST_WINDOWS_PREFIX; the results run on Windows or under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(DXTEST_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${DXTEST_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DXTEST_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${DXTEST_MINGW_TRIPLET}-windres)

# The libraries built for Windows; passed on to the compiler checks of try_compile as well.
set(DXTEST_WINDOWS_PREFIX "" CACHE PATH "Where scripts/windows-deps installed the Windows libraries")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DXTEST_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH ${DXTEST_WINDOWS_PREFIX} /usr/${DXTEST_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config looks only at the Windows libraries, never at the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} ${DXTEST_WINDOWS_PREFIX}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# Only the DLLs that every Windows has: the compiler's own run time goes into each program.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
