#!/usr/bin/env bash
# Runs the whole test suite: the native build's tests, then every variant.
set -euo pipefail
cd "$(dirname "$0")"
. .ci/deps.sh
need $BUILD_PACKAGES $TEST_PACKAGES

jobs=$(nproc)

stage() { echo; echo "=== $*"; }
# cross_build_and_test DIR TOOLCHAIN: a cross build and its whole test suite (through the
# toolchain's emulator).
cross_build_and_test() {
    cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_TOOLCHAIN_FILE="$2" -DMORVEX_TESTS=ON
    cmake --build "$1" -j "$jobs"
    ctest --test-dir "$1" --output-on-failure -j "$jobs"
}

stage "native build and tests"
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVEX_TESTS=ON
cmake --build build-test -j "$jobs"
ctest --test-dir build-test --output-on-failure -j "$jobs" -LE 'ardour|lv2'

stage "LV2 bundle: lv2_validate, serdi, lv2info's ports, lv2apply against the VST module, jalv on JACK, lv2file's presets"
need $LV2_PACKAGES
MORVEX_REQUIRE_LV2_TOOLS=1 ctest --test-dir build-test --output-on-failure -L lv2

stage "Ardour 7, headless: scan, insert, automate, bounce, save and re-open"
need ardour python3
MORVEX_REQUIRE_ARDOUR=1 ctest --test-dir build-test --output-on-failure -L ardour

stage "address and undefined-behaviour sanitizers (leaks included)"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMORVEX_SANITIZE=address,undefined -DMORVEX_TESTS=ON
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs"
./build-asan/tools/morvex-validate --strictness 10 --timeout 600 --hang 120 build-asan/morvex.so

stage "thread sanitizer: parameter changes racing the audio thread, the tests and the validator"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMORVEX_SANITIZE=thread -DMORVEX_BENCH=OFF -DMORVEX_TESTS=ON
cmake --build build-tsan -j "$jobs"
ctest --test-dir build-tsan --output-on-failure -j "$jobs"
./build-tsan/tools/morvex-validate --strictness 10 --timeout 600 --hang 120 build-tsan/morvex.so

stage "valgrind memcheck: the validator on Morvex"
need valgrind
# Valgrind ignores the processor's flush-to-zero mode, so subnormal numbers appear under it
# that do not natively; strictness 5 leaves that check a warning here.
# nouserintercepts leaves the validator's own malloc in place, so that it still counts
# allocations on the audio path and hands them on to valgrind's. Runs under valgrind are
# slow, hence the longer limits. Valgrind runs one thread at a time; its fair scheduling
# hands over to the waiting thread at the end of each time slice, so that the second-thread
# check sees parameter changes land while a block is processed.
valgrind --quiet --fair-sched=yes --error-exitcode=99 --soname-synonyms=somalloc=nouserintercepts \
  ./build-test/tools/morvex-validate --strictness 5 --timeout 1800 --hang 300 build-test/morvex.so

stage "third-party modules from Debian (report only: their failures do not fail this run)"
# A few of them, among them a large one (art-delay-mono, 580 parameters); every module of
# the three packages: tools/validate/debian_sweep.sh (about half an hour).
need dpf-plugins-vst lsp-plugins-vst dragonfly-reverb-vst
for module in /usr/lib/vst/3BandEQ-vst.so /usr/lib/vst/PingPongPan-vst.so /usr/lib/vst/lsp-plugins/compressor-stereo.so \
              /usr/lib/vst/lsp-plugins/art-delay-mono.so /usr/lib/lxvst/DragonflyRoomReverb-vst.so; do
  ./build-test/tools/morvex-validate --log-dir "build-test/third-party/$(basename "$module" .so)" "$module" ||
    echo "(report only)"
done

stage "fuzzing the dispatcher, parameters and texts (libFuzzer, 45 s)"
need clang libclang-rt-14-dev
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVEX_TESTS=OFF \
  -DMORVEX_FUZZ=ON -DMORVEX_SANITIZE=address,undefined
cmake --build build-fuzz -j "$jobs" --target morvex-fuzz-dispatcher
mkdir -p build-fuzz/corpus
(cd build-fuzz && ./tools/morvex-fuzz-dispatcher -max_total_time=45 -max_len=1024 -print_final_stats=1 corpus)

stage "Windows x64 cross build: DLL checks, tests under Wine"
enable_i386
need $WINDOWS_PACKAGES $WINE_PACKAGES
# Every Windows test program must run: a Wine that cannot start one fails the stage.
export MORVEX_REQUIRE_WINE=1
cross_build_and_test build-win64 cmake/toolchain-mingw-x86_64.cmake

stage "Windows x86 cross build: DLL checks, 32-bit record layout, tests under 32-bit Wine"
cross_build_and_test build-win32 cmake/toolchain-mingw-i686.cmake

stage "32-bit x86 Linux cross build: glibc baseline, every test"
need $LINUX_CROSS_PACKAGES
cmake/i386-run.sh --which
cross_build_and_test build-i686 cmake/toolchain-linux-i686.cmake

stage "64-bit ARM Linux cross build: glibc baseline, every test under qemu-aarch64"
cross_build_and_test build-arm64 cmake/toolchain-linux-aarch64.cmake


echo; echo "all test stages passed"
