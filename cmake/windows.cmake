# The whole program for 64-bit Windows: the mingw-w64 compilers, and the libraries that
# scripts/windows-deps.sh cross-built, found in KILN_WINDOWS_PREFIX.
# Use: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/windows.cmake -DKILN_WINDOWS_PREFIX=<prefix> ...
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KILN_WINDOWS_PREFIX)
if(NOT KILN_WINDOWS_PREFIX)
  message(FATAL_ERROR "set KILN_WINDOWS_PREFIX to the folder that scripts/windows-deps.sh prints")
endif()
list(APPEND CMAKE_FIND_ROOT_PATH ${KILN_WINDOWS_PREFIX})
set(CMAKE_PREFIX_PATH ${KILN_WINDOWS_PREFIX})
# Always --static, with only the prefix's .pc files: the link flags of a static build.
set(PKG_CONFIG_EXECUTABLE ${KILN_WINDOWS_PREFIX}/pkg-config CACHE FILEPATH "pkg-config of the Windows libraries")
