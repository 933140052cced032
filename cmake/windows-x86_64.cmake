# Cross build for 64-bit Windows with Debian's mingw-w64 (the posix threads flavour, so std::thread works) and the
# libraries scripts/windows-deps.sh builds from Debian's source packages into KESTREL_WINDOWS_PREFIX.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_AR x86_64-w64-mingw32-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB x86_64-w64-mingw32-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT KESTREL_WINDOWS_PREFIX AND DEFINED ENV{KESTREL_WINDOWS_PREFIX})
  set(KESTREL_WINDOWS_PREFIX "$ENV{KESTREL_WINDOWS_PREFIX}")
endif()
if(NOT KESTREL_WINDOWS_PREFIX)
  message(FATAL_ERROR "KESTREL_WINDOWS_PREFIX: the folder scripts/windows-deps.sh prints")
endif()
set(KESTREL_WINDOWS_PREFIX "${KESTREL_WINDOWS_PREFIX}" CACHE PATH "Libraries cross-built for Windows")
# try_compile runs the toolchain file again in a project of its own.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KESTREL_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 "${KESTREL_WINDOWS_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees only the cross-built libraries, and with the libraries they need themselves: all are static.
set(ENV{PKG_CONFIG_LIBDIR} "${KESTREL_WINDOWS_PREFIX}/lib/pkgconfig:${KESTREL_WINDOWS_PREFIX}/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(PKG_CONFIG_ARGN --static)

# One self-contained program each: no compiler runtime DLLs to ship beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
