#!/usr/bin/env bash
# Start-to-exit time and peak memory of `velt4630 --version` against a
# QtCore program that prints one line, side by side in one run.
# Usage: bench/cli_startup.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build/dev}
runs=${2:-200}
cli=$build/cli/velt4630
floor=$build/bench/bench_qtcore_hello

elapsed_us() { # command... ; prints microseconds
  local t0=$EPOCHREALTIME
  "$@" >/dev/null
  local t1=$EPOCHREALTIME
  echo $(( (${t1/./} - ${t0/./}) ))
}

declare -a a b
for ((i = 0; i < runs; i++)); do # interleaved, so that both see the same machine
  a+=("$(elapsed_us "$cli" --version)")
  b+=("$(elapsed_us "$floor")")
done
median() { printf '%s\n' "$@" | sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
ma=$(median "${a[@]}")
mb=$(median "${b[@]}")
rss_cli=$(/usr/bin/time -f %M "$cli" --version 2>&1 >/dev/null | tail -1)
rss_floor=$(/usr/bin/time -f %M "$floor" 2>&1 >/dev/null | tail -1)
echo "runs: $runs (median start-to-exit)"
printf 'velt4630 --version  %6d us   peak RSS %6d KiB\n' "$ma" "$rss_cli"
printf 'QtCore one line     %6d us   peak RSS %6d KiB\n' "$mb" "$rss_floor"
awk -v a="$ma" -v b="$mb" 'BEGIN {printf "ratio %.2f (goal <= 2.00); peak memory goal <= 15 MB\n", a / b}'
