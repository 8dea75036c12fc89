# Cross build for 64-bit Windows with Debian's MinGW-w64. The posix thread model is the one whose
# libstdc++ has std::thread and std::mutex. ZEMRILO_WIN_DEPS is the folder that scripts/setup.sh fills
# with the libraries Debian does not build for MinGW, and with links to the header-only ones.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(NOT ZEMRILO_WIN_DEPS)
  set(ZEMRILO_WIN_DEPS "$ENV{ZEMRILO_WIN_DEPS}")
endif()
if(NOT ZEMRILO_WIN_DEPS)
  message(FATAL_ERROR "ZEMRILO_WIN_DEPS names no folder: run scripts/setup.sh and build through scripts/build-windows.sh")
endif()
# Checks that CMake compiles on its own read this file again; they need the folder too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZEMRILO_WIN_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${ZEMRILO_WIN_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config must see the cross-built libraries and never the machine's own.
set(ENV{PKG_CONFIG_LIBDIR} "${ZEMRILO_WIN_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
