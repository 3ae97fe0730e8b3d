#!/usr/bin/env bash
# Builds the shipped modules and LV2 bundles in Release and collects them, with the README
# and the licence, in dist/:
#   dist/linux-x86_64/morvex.so   dist/linux-arm64/morvex.so
#   dist/windows-x64/morvex.dll   dist/windows-x86/morvex.dll
#   dist/*/morvex.lv2/            manifest.ttl, morvex.ttl and the binary (morvex.so or .dll),
#                                 and presets.ttl with the factory presets
#   dist/*/morvex-presets/        the factory presets as VST 2.4 preset files (.fxp)
# Each Linux binary is held to the C library 2.17 baseline before it is collected.
set -euo pipefail
cd "$(dirname "$0")"
. .ci/deps.sh
need $BUILD_PACKAGES $WINDOWS_PACKAGES $LINUX_CROSS_PACKAGES

jobs=$(nproc)

# package NAME BUILD-FOLDER [CMAKE-ARGS...]: the module and the bundle, stripped, into dist/NAME.
package() {
    local name=$1 dir=$2
    shift 2
    echo; echo "=== $name"
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORVEX_TESTS=OFF -DMORVEX_TOOLS=OFF "$@"
    cmake --build "$dir" --target morvex morvex_lv2_bundle -j "$jobs"
    MORVEX_VST_DIR=. MORVEX_LV2_DIR=. cmake --install "$dir" --prefix "dist/$name" --strip
    case $name in
      linux-*) for binary in "dist/$name/morvex.so" "dist/$name/morvex.lv2/morvex.so"; do
                 tests/check_glibc.sh "$binary" 2.17
               done ;;
    esac
}

rm -rf dist
package linux-x86_64 build-dist-linux
package linux-arm64 build-dist-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-linux-aarch64.cmake
package windows-x64 build-dist-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-x86_64.cmake
package windows-x86 build-dist-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-i686.cmake
cp README.md LICENSE dist/

echo; echo "dist/:"; find dist -type f | sort
