#!/usr/bin/env bash
# Runs a 32-bit x86 Linux program (CTest's cross-compiling emulator for the i686 build):
# natively where the kernel starts 32-bit programs, else under qemu-i386 from
# qemu-user-static. Either way the program uses the build machine's 32-bit C library
# (Debian's libc6-i386 in /lib32); qemu gets -L / for the same reason: pointing it at the
# cross compiler's folder would mix two C libraries.
#   i386-run.sh PROGRAM [ARGS...]     runs it
#   i386-run.sh --which               says which way programs run here
set -u
loader=/lib/ld-linux.so.2
if [ ! -x "$loader" ]; then
  echo "i386-run.sh: no 32-bit C library ($loader); install libc6-i386" >&2
  exit 1
fi
# The C library's loader is itself a 32-bit program: if it starts, the kernel runs them.
if "$loader" --version >/dev/null 2>&1; then
  route=native
elif command -v qemu-i386-static >/dev/null; then
  route=qemu
else
  echo "i386-run.sh: the kernel refuses 32-bit programs and qemu-i386-static is missing" \
       "(install qemu-user-static)" >&2
  exit 1
fi

if [ "${1:-}" = --which ]; then
  case $route in
    native) echo "32-bit x86 programs run natively (the kernel starts them)" ;;
    qemu) echo "32-bit x86 programs run under qemu-i386 (the kernel refuses them)" ;;
  esac
  exit 0
fi
case $route in
  native) exec "$@" ;;
  qemu) exec qemu-i386-static -L / "$@" ;;
esac
