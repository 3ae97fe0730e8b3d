# 32-bit x86 Linux with Debian's cross compiler (g++-i686-linux-gnu). The tests run through
# cmake/i386-run.sh: natively where the kernel starts 32-bit programs, else under qemu-i386.
#   cmake -S . -B build-i686 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-linux-i686.cmake
set(CMAKE_SYSTEM_PROCESSOR i686)
set(MORVEX_LINUX_TRIPLE i686-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross-common.cmake)

# SSE2 arithmetic keeps every float operation in single precision, as on the other targets;
# the x87 default would carry excess precision from one operation into the next.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/i386-run.sh)
