#!/usr/bin/env bash
# Validates every VST 2.4 module of Debian's dpf-plugins-vst, lsp-plugins-vst and
# dragonfly-reverb-vst at the default strictness, one after another, and prints each one's
# time and summary, then the slowest and the total. Reports land in OUT (one file each).
# usage: debian_sweep.sh VALIDATOR OUT [extra validator options...]
# SWEEP_ONLY=REGEX keeps the modules whose path matches.
set -uo pipefail
validator=$1 out=$2
shift 2
mkdir -p "$out"
modules=()
for package in dpf-plugins-vst lsp-plugins-vst dragonfly-reverb-vst; do
  while read -r path; do
    # The LSP bundle's shared code sits beside its modules but has no entry point.
    case $(basename "$path") in lsp-plugins-vst2-*) continue ;; esac
    [[ -n ${SWEEP_ONLY:-} && ! $path =~ $SWEEP_ONLY ]] && continue
    modules+=("$path")
  done < <(dpkg -L "$package" | grep '\.so$' | sort)
done
printf '%s modules\n' "${#modules[@]}"
total=0 slowest=0 slowestName="" failed=0
for module in "${modules[@]}"; do
  name=$(basename "$module" .so)
  start=$(date +%s.%N)
  # Processor time of the validator and its children besides the wall-clock time: on a
  # shared machine the second depends on the load.
  cpu=$( { TIMEFORMAT='%U %S'; time "$validator" --log-dir "$out/$name.logs" "$@" "$module" > "$out/$name.txt" 2>&1; } 2>&1 )
  status=$(grep -q '^summary: .*: ok$' "$out/$name.txt" && echo 0 || echo 1)
  cpu=$(echo "$cpu" | tail -1 | awk '{print $1 + $2}')
  seconds=$(echo "$(date +%s.%N) - $start" | bc)
  total=$(echo "$total + $seconds" | bc)
  if [ "$(echo "$seconds > $slowest" | bc)" = 1 ]; then slowest=$seconds slowestName=$name; fi
  [ $status -ne 0 ] && failed=$((failed + 1))
  printf '%7.1f s  (%5.1f s processor)  %-28s %s\n' "$seconds" "$cpu" "$name" "$(grep '^summary' "$out/$name.txt" | cut -d: -f2-)"
done
printf 'slowest: %s, %.1f s; total %.1f s for %d modules, %d with failures\n' "$slowestName" "$slowest" "$total" \
  "${#modules[@]}" "$failed"
