# Sourced by build.sh and test.sh: installs the Debian packages a step needs, only those
# that are missing, so a machine that has them all never touches the network.

# Packages that building the module, the host library and the tools needs.
BUILD_PACKAGES="g++ cmake ninja-build pkg-config libsndfile1-dev lv2-dev"
# Packages that the test suite adds; dpf-plugins-vst is the third-party module the tools'
# tests drive.
TEST_PACKAGES="libgtest-dev libgmock-dev libbenchmark-dev binutils python3 dpf-plugins-vst"
# Debian's LV2 tools that read and host the bundle in the tests (lv2_validate is lv2-dev's
# and runs sordi's sord_validate; lilv-utils has lv2info and lv2apply; jalv runs it on JACK;
# lv2file renders with the bundle's presets).
LV2_PACKAGES="lv2-dev sordi serdi lilv-utils jalv jackd2 lv2file"
# What redrawing the plots in docs/plots needs (./build.sh plots).
PLOT_PACKAGES="gnuplot-nox"
# The Windows cross builds: compilers, GoogleTest's sources to build for Windows, and Wine
# for the tests: wine64 for the x64 programs, wine32 (an i386 package: call enable_i386
# first) for the x86 ones. The tests call each loader by its path, whichever /usr/bin/wine is.
WINDOWS_PACKAGES="g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix googletest"
WINE_PACKAGES="wine wine64 wine32:i386"
# The Linux cross builds: 32-bit x86 (its tests run on the build machine's 32-bit C library,
# natively or under qemu-i386) and 64-bit ARM (under qemu-aarch64).
LINUX_CROSS_PACKAGES="g++-i686-linux-gnu g++-aarch64-linux-gnu libc6-i386 qemu-user-static googletest"

# Lets apt install i386 packages next to the machine's own (for wine32).
enable_i386() {
    dpkg --print-foreign-architectures | grep -qx i386 && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo dpkg --add-architecture i386
}

need() {
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "installing: ${missing[*]}"
    # Another apt (a desktop's automatic updates, say) may hold the locks: wait for them, up
    # to 15 minutes. apt-get waits for the package lock itself; for the package lists' lock
    # `update` is tried again while the lock is what fails it.
    local wait=(-o DPkg::Lock::Timeout=900) tries output
    for tries in $(seq 90); do
        output=$($sudo apt-get "${wait[@]}" update -qq 2>&1) && break
        if ! grep -q "Could not get lock" <<<"$output" || [ "$tries" -eq 90 ]; then
            echo "$output" >&2
            return 1
        fi
        [ "$tries" -eq 1 ] && echo "waiting for another apt to release the package lists"
        sleep 10
    done
    DEBIAN_FRONTEND=noninteractive $sudo apt-get "${wait[@]}" install -y -qq --no-install-recommends "${missing[@]}"
}
