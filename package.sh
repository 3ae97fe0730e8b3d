#!/usr/bin/env bash
# Builds the shipped modules in Release and collects them, with the README and the
# licence, in dist/:
#   dist/linux-x86_64/morvex.so   dist/linux-arm64/morvex.so
#   dist/windows-x64/morvex.dll   dist/windows-x86/morvex.dll
# Each Linux module is held to the C library 2.17 baseline before it is collected.
set -euo pipefail
cd "$(dirname "$0")"
. .ci/deps.sh
need $BUILD_PACKAGES $WINDOWS_PACKAGES $LINUX_CROSS_PACKAGES

jobs=$(nproc)

# package NAME BUILD-FOLDER [CMAKE-ARGS...]: the module alone, stripped, into dist/NAME.
package() {
    local name=$1 dir=$2
    shift 2
    echo; echo "=== $name"
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORVEX_TESTS=OFF -DMORVEX_TOOLS=OFF \
          -DMORVEX_VST_DIR=. "$@"
    cmake --build "$dir" --target morvex -j "$jobs"
    cmake --install "$dir" --prefix "dist/$name" --strip
    case $name in linux-*) tests/check_glibc.sh "dist/$name/morvex.so" 2.17 ;; esac
}

rm -rf dist
# One folder per platform; a platform's LV2 bundle goes into the same folder as its VST module.
package linux-x86_64 build-dist-linux
package linux-arm64 build-dist-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-linux-aarch64.cmake
package windows-x64 build-dist-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-x86_64.cmake
package windows-x86 build-dist-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-i686.cmake
cp README.md LICENSE dist/

echo; echo "dist/:"; find dist -type f | sort
