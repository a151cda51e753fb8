# Cross build for 64-bit Windows with Debian's mingw-w64 (posix threads, so std::thread works).
# Everything is linked statically: the program needs no DLL beside it but the system's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(NV_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${NV_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${NV_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${NV_MINGW}-windres)
set(CMAKE_AR ${NV_MINGW}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${NV_MINGW}-gcc-ranlib-posix CACHE FILEPATH "")

# Libraries and headers come from the mingw sysroot and the prefix of the libraries built for it
# (NV_WIN_PREFIX, see scripts/windows-third-party); programs from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${NV_MINGW} ${NV_WIN_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Tests and helper programs run under Wine (started once more when Wine starts nothing).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)

# The prefix travels into CMake's own test builds; pkg-config reads the prefix's files only.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES NV_WIN_PREFIX)
set(ENV{PKG_CONFIG_LIBDIR} ${NV_WIN_PREFIX}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
