# Cross-compiling the Windows programs on Linux with mingw-w64 (Debian's
# g++-mingw-w64-x86-64-posix). The "-posix" compilers are the ones whose
# standard library has std::thread and std::mutex.
#   cmake -G Ninja -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DTOVIK_HOST_TOOLS_DIR=<the Linux tree's tools/>
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TOVIK_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TOVIK_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOVIK_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TOVIK_MINGW_PREFIX}-windres)
set(CMAKE_AR ${TOVIK_MINGW_PREFIX}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${TOVIK_MINGW_PREFIX}-ranlib CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${TOVIK_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One file per program: nothing to ship beside it, and Wine finds no DLL of
# the compiler's missing.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Tests run under Wine; tests/win32/wine-run keeps them in the prepared prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tests/win32/wine-run)
