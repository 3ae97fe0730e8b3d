# Shared part of the Linux cross toolchain files; the including file sets
# MORVEX_LINUX_TRIPLE and CMAKE_SYSTEM_PROCESSOR. Debian's cross compilers
# (g++-<triple>) bring the target's C library in /usr/<triple>.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${MORVEX_LINUX_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${MORVEX_LINUX_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${MORVEX_LINUX_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The test programs carry the C++ runtime and libgcc inside, so that they need only the
# target's C library wherever they run (natively or under the emulator).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libstdc++ -static-libgcc")
