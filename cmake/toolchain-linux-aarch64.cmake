# 64-bit ARM Linux with Debian's cross compiler (g++-aarch64-linux-gnu); the tests run under
# qemu-aarch64 (qemu-user-static) with the cross compiler's C library.
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-linux-aarch64.cmake
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(MORVEX_LINUX_TRIPLE aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross-common.cmake)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static -L /usr/${MORVEX_LINUX_TRIPLE})
