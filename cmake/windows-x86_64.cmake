# Cross build for 64-bit Windows with mingw-w64; the tests run under wine.
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/windows-x86_64.cmake
# Debian: g++-mingw-w64-x86-64-posix wine wine64 (scripts/cross-test.sh
# installs them).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The posix flavour: std::thread and the rest of the thread library.
set(tq_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${tq_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${tq_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${tq_triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${tq_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs that carry their runtime: wine finds no mingw DLLs, and a user's
# machine has none either.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

set(CMAKE_CROSSCOMPILING_EMULATOR wine)

# Debian has no GoogleTest for mingw: build it from the sources that the
# googletest package installs.
set(TQ_GTEST_FROM_SOURCE ON CACHE BOOL "" FORCE)
