# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (posix threads, for
# std::thread and std::mutex). The libraries built for Windows are looked for in
# the MinGW sysroot and in VOXMIRE_WINDOWS_PREFIX (a CMake variable or the
# environment variable of that name), where scripts/build-windows.sh installs them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VOXMIRE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VOXMIRE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VOXMIRE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VOXMIRE_MINGW_TRIPLE}-windres)

if(NOT VOXMIRE_WINDOWS_PREFIX AND DEFINED ENV{VOXMIRE_WINDOWS_PREFIX})
  set(VOXMIRE_WINDOWS_PREFIX "$ENV{VOXMIRE_WINDOWS_PREFIX}")
endif()
# try_compile projects read this file again: hand the prefix on to them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VOXMIRE_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${VOXMIRE_MINGW_TRIPLE})
if(VOXMIRE_WINDOWS_PREFIX)
  list(PREPEND CMAKE_FIND_ROOT_PATH "${VOXMIRE_WINDOWS_PREFIX}")
  list(APPEND CMAKE_PREFIX_PATH "${VOXMIRE_WINDOWS_PREFIX}")
endif()
# Programs run on this machine; libraries, headers and packages are Windows ones.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
