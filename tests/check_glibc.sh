#!/usr/bin/env bash
# A Linux module must load on systems as old as its C library baseline: it may need symbol
# versions of the C library (libc, libm, libdl, libpthread, the loader) up to GLIBC_2.17
# and none from any other library (a GLIBCXX or GCC_ version means a C++ runtime or libgcc_s
# the host system may lack).
#   check_glibc.sh MODULE [NEWEST-ALLOWED]     (default 2.17)
# Reads the version-needs section with readelf, which reads ELF files of any machine.
set -eu
module=${1:?usage: check_glibc.sh MODULE [NEWEST-ALLOWED]}
limit=${2:-2.17}
[ -f "$module" ] || { echo "FAIL: no such file: $module"; exit 1; }
dump=$(readelf -V --wide "$module") || { echo "FAIL: readelf cannot read $module"; exit 1; }

# "File: libc.so.6" opens a library's entries; "Name: GLIBC_2.14" lines follow it.
needs=$(printf '%s\n' "$dump" | awk '
  /Version needs section/ { inneeds = 1; next }
  /Version (definition|symbols) section/ { inneeds = 0 }
  inneeds && /File:/ { for (i = 1; i <= NF; i++) if ($i == "File:") file = $(i + 1) }
  inneeds && /Name:/ { for (i = 1; i <= NF; i++) if ($i == "Name:") print file, $(i + 1) }')
[ -n "$needs" ] || { echo "FAIL: $module needs no symbol versions at all: not a dynamically linked module?"; exit 1; }

fail=0 newest=0
while read -r file version; do
  case "$file" in
    libc.so.*|libm.so.*|libdl.so.*|libpthread.so.*|ld-linux*.so.*) ;;
    *) echo "FAIL: needs $version from $file (only the C library's own files are allowed)"; fail=1; continue ;;
  esac
  case "$version" in
    GLIBC_PRIVATE) echo "FAIL: needs GLIBC_PRIVATE from $file"; fail=1; continue ;;
    GLIBC_[0-9]*) number=${version#GLIBC_} ;;
    *) echo "FAIL: needs $version from $file"; fail=1; continue ;;
  esac
  if [ "$(printf '%s\n%s\n' "$number" "$limit" | sort -V | tail -n1)" != "$limit" ]; then
    echo "FAIL: needs $version from $file, newer than GLIBC_$limit"; fail=1
  fi
  newest=$(printf '%s\n%s\n' "$number" "$newest" | sort -V | tail -n1)
done <<<"$needs"

if [ $fail = 0 ]; then
  echo "newest C library version needed: GLIBC_$newest (limit GLIBC_$limit); from:" \
       $(printf '%s\n' "$needs" | awk '{print $1}' | sort -u)
fi
exit $fail
