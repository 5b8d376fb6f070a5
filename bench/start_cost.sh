#!/usr/bin/env bash
# Start-up cost side by side, in one run under Xvfb: time from process start
# to the first window mapped, and memory 4 s after start, for
#   floor  an empty Qt Widgets window of 703 x 777 with one Chinese label
#   tool   velt4630-tool: its first window is the splash; at 4 s the main
#          window is up and the splash gone
# Rounds alternate between the two; medians are reported, with the tool's
# figures as ratios to the floor's.
#   bench/start_cost.sh [build-dir=build/dev] [rounds=10]
set -euo pipefail
build=${1:-build/dev}
rounds=${2:-10}
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$build" "$rounds"
fi
watch=$build/bench/bench_map_watch
floor=$build/bench/bench_empty_window
tool=$build/app/velt4630-tool
for f in "$watch" "$floor" "$tool"; do
  [ -x "$f" ] || { echo "missing $f (build with -DVELT_BENCH=ON)" >&2; exit 1; }
done
# A fresh settings folder: no saved port, nothing read from the user's.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_RUNTIME_DIR=$home
unset QT_QPA_PLATFORM

declare -A ms rss pss
for ((i = 0; i < rounds; i++)); do
  for name in floor tool; do
    prog=$floor
    [ "$name" = tool ] && prog=$tool
    line=$("$watch" 4000 "$prog")
    eval "${line// / ; }" # first_window_ms, rss_kb, pss_kb
    ms[$name]+="$first_window_ms "
    rss[$name]+="$rss_kb "
    pss[$name]+="$pss_kb "
  done
done

median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
printf '%-6s %18s %12s %12s\n' program "first window (ms)" "RSS (MB)" "PSS (MB)"
for name in floor tool; do
  m=$(echo "${ms[$name]}" | median)
  r=$(echo "${rss[$name]}" | median)
  p=$(echo "${pss[$name]}" | median)
  eval "m_$name=$m r_$name=$r p_$name=$p"
  awk -v n="$name" -v m="$m" -v r="$r" -v p="$p" 'BEGIN {printf "%-6s %18.1f %12.1f %12.1f\n", n, m, r / 1024, p / 1024}'
done
awk -v mt="$m_tool" -v mf="$m_floor" -v rt="$r_tool" -v rf="$r_floor" -v pt="$p_tool" -v pf="$p_floor" -v n="$rounds" \
  'BEGIN {printf "tool / floor: first window %.2fx, RSS %.2fx, PSS %.2fx  (medians of %d rounds)\n", mt / mf, rt / rf, pt / pf, n}'
