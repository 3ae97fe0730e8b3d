#!/usr/bin/env bash
# Runs a cross-built Windows program under Wine, headless (CTest's cross-compiling emulator):
#   wine-run.sh BITS PREFIX PROGRAM [ARGS...]
# BITS is 64 or 32. A 32-bit program needs a 32-bit Wine (Debian's wine32:i386), and that
# needs a kernel that starts 32-bit programs; where none can start the run is skipped with
# CTest's skip code 77, or fails when MORVEX_REQUIRE_WINE=1 (CI, where it must run).
set -u
# Wine wants the prefix as an absolute path.
bits=$1 prefix=$(realpath -m "$2")
shift 2

unset DISPLAY WAYLAND_DISPLAY
export WINEDEBUG=-all
# An empty override disables the Mono and Gecko installers, which would ask through a dialog.
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX=$prefix
wineserver=/usr/lib/wine/wineserver
case $bits in
  64) loader=/usr/lib/wine/wine64 ;;
  32) loader=/usr/lib/wine/wine ;;
  *) echo "wine-run.sh: BITS must be 32 or 64, not $bits" >&2; exit 2 ;;
esac

cannot_run() {
  if [ "${MORVEX_REQUIRE_WINE:-0}" = 1 ]; then
    echo "FAILED: $1; ${program##*/} must run here (MORVEX_REQUIRE_WINE=1)."
    exit 1
  fi
  echo "SKIPPED: $1; ${program##*/} was built but is not run."
  exit 77
}
program=$1
if [ ! -x "$loader" ] || ! "$loader" --version >/dev/null 2>&1; then
  cannot_run "a $bits-bit Wine cannot start on this machine ($loader is missing or the kernel refuses $bits-bit programs)"
fi

# Tests run in parallel: the first one creates the prefix, the others wait for it.
mkdir -p "$(dirname "$prefix")"
(
  flock 9
  if [ ! -f "$prefix/system.reg" ]; then
    "$loader" wineboot --init >/dev/null 2>&1
    "$wineserver" -w
    [ -f "$prefix/system.reg" ] || { echo "wine-run.sh: could not create the Wine prefix $prefix" >&2; exit 1; }
  fi
) 9>"$prefix.lock" || exit 1

# Wine exits 0 without running anything when its side for the program's width is missing
# (wine64 given a 32-bit program without wine32): a program of the same width from the prefix
# must say something first.
case $bits in
  64) probe='C:\windows\system32\cmd.exe' ;;
  32) probe='C:\windows\syswow64\cmd.exe' ;;
esac
if ! "$loader" "$probe" /c echo wine-runs 2>/dev/null | grep -q wine-runs; then
  cannot_run "Wine starts no $bits-bit Windows programs here (for 32-bit ones install wine32:i386 after dpkg --add-architecture i386)"
fi

"$loader" "$@"
status=$?
# Leave no wineserver behind once the last program has gone.
"$wineserver" -w
exit $status
