#!/usr/bin/env bash
# .ci/deps.sh's `need` with stand-ins for dpkg-query, apt-get, sudo and sleep: it installs
# only what is missing, waits for the package lock (apt-get's lock timeout) and tries
# `update` again while another apt holds the package lists' lock.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
cat >"$work/bin/dpkg-query" <<'STUB'
#!/bin/sh
# "installed" is the only package present.
[ "$3" = installed ] && printf 'install ok installed'
exit 0
STUB
cat >"$work/bin/apt-get" <<'STUB'
#!/bin/sh
echo "$*" >>"$APT_LOG"
case "$*" in
  *" update "*|*" update")
    count=$(grep -c update "$APT_LOG")
    if [ "$count" -le 2 ]; then
      echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
      exit 100
    fi;;
esac
exit 0
STUB
printf '#!/bin/sh\nexec "$@"\n' >"$work/bin/sudo"
printf '#!/bin/sh\necho "sleep $*" >>"$APT_LOG"\n' >"$work/bin/sleep"
chmod +x "$work/bin/"*

export APT_LOG="$work/apt.log"
(
    PATH="$work/bin:$PATH"
    . "$source_dir/.ci/deps.sh"
    need installed first second >/dev/null
)

fail=0
check() {  # check WHAT PATTERN: some line of the log matches
    if ! grep -qE -- "$2" "$APT_LOG"; then echo "FAIL: $1"; fail=1; else echo "ok: $1"; fi
}
check "update waits for the package lock" '-o DPkg::Lock::Timeout=[0-9]+ update'
check "install waits for the package lock" '-o DPkg::Lock::Timeout=[0-9]+ install .*first second$'
check "update tried again after the lists' lock failed it" 'sleep'
[ "$(grep -c ' update' "$APT_LOG")" -eq 3 ] && echo "ok: update ran three times" || { echo "FAIL: update ran $(grep -c ' update' "$APT_LOG") times"; fail=1; }
grep -q ' installed' "$APT_LOG" && { echo "FAIL: a package already installed was installed again"; fail=1; }
echo "--- apt-get calls:"; cat "$APT_LOG"
exit $fail
