# Cross build for s390x Linux, a big-endian host; the tests run under qemu.
#   cmake -S . -B build-s390x -DCMAKE_TOOLCHAIN_FILE=cmake/s390x-linux.cmake
# Debian: g++-s390x-linux-gnu qemu-user (scripts/cross-test.sh installs them).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)

set(tq_triple s390x-linux-gnu)
set(CMAKE_C_COMPILER ${tq_triple}-gcc)
set(CMAKE_CXX_COMPILER ${tq_triple}-g++)

# The cross compiler's packages install the target's libraries here; qemu
# finds the dynamic loader and libstdc++ through -L.
set(tq_sysroot /usr/${tq_triple})
set(CMAKE_FIND_ROOT_PATH ${tq_sysroot})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-s390x -L ${tq_sysroot})

# There is no GoogleTest for the target among the packages: build it from the
# sources that Debian's googletest package installs.
set(TQ_GTEST_FROM_SOURCE ON CACHE BOOL "" FORCE)
