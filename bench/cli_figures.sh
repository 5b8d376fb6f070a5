#!/usr/bin/env bash
# The command's figures at 9600 bit/s against the simulated module, which
# paces its replies at the line rate: dump of the whole module, apply
# --verify of a whole profile (every setting written), and a scan of
# addresses 1-247 on a bus of three stations.
# Usage: bench/cli_figures.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build/dev}
. "$(dirname "$0")/sim_session.sh"

seconds() { # command...; prints the wall time
  local t0=$EPOCHREALTIME
  "$@" >/dev/null
  local t1=$EPOCHREALTIME
  awk -v a="${t0}" -v b="${t1}" 'BEGIN {printf "%.3f", b - a}'
}

start_sim --pace --baud 9600
dump=$(seconds "$cli" dump --port "$pty" -o "$work/profile.json")
apply=$(seconds "$cli" apply "$work/profile.json" --all --verify --port "$pty")
kill "${pids[-1]}"
start_sim --pace --baud 9600 --address 1,5,17
scan=$(seconds "$cli" scan --port "$pty" --addresses 1-247)
echo "9600 bit/s 8N1, paced simulated module"
echo "dump (whole module)            ${dump} s   goal <= 1 s"
echo "apply --all --verify (profile) ${apply} s   goal <= 5 s"
echo "scan 1-247 (3 stations)        ${scan} s   goal <= 8 s"
