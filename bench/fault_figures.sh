#!/usr/bin/env bash
# velt4630 dump against a libmodbus master (bench_modbus_block_master)
# reading the same blocks with the same timeout and retries, each against
# velt4630-sim with the same fault and seed: wall time (median of RUNS
# interleaved runs) and values that differ from the module's.
# Usage: bench/fault_figures.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build/dev}
runs=${2:-5}
master=$build/bench/bench_modbus_block_master
. "$(dirname "$0")/sim_session.sh"
now() { echo "$EPOCHREALTIME"; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN {printf "%.2f", b - a}'; }
median() { tr ' ' '\n' | sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }

# The blocks dump reads, from a fault-free run's frame log, and the values.
start_sim --verbose
"$cli" dump --port "$pty" -o "$work/reference.json" >/dev/null
stop_sim
mapfile -t blocks < <(grep -oE '^RX 01 0[34] [0-9A-F]{2} [0-9A-F]{2} [0-9A-F]{2} [0-9A-F]{2}' "$work/sim.log" \
  | while read -r _ _ fn a b c d; do echo "$((16#$fn)):$a$b:$((16#$c$d))"; done | awk '!seen[$0]++')
# Twice: a block whose values change on their own (the module's clock) is left out.
start_sim
"$master" "$pty" 1000 2 "${blocks[@]}" > "$work/first.txt"
sleep 1.1
"$master" "$pty" 1000 2 "${blocks[@]}" > "$work/second.txt"
stop_sim
grep -Fxf "$work/second.txt" "$work/first.txt" > "$work/reference.txt"

differing_settings() { # file: settings whose value differs from the reference (a missing file: all)
  python3 - "$work/reference.json" "$1" <<'PY'
import json, sys
ref = json.load(open(sys.argv[1]))
try:
    got = json.load(open(sys.argv[2]))
except Exception:
    print("-"); sys.exit()
def flat(d, p=""):
    out = {}
    for k, v in d.items():
        out.update(flat(v, p + k + ".") if isinstance(v, dict) else {p + k: v})
    return out
r, g = flat(ref), flat(got)
print(sum(1 for k in r if k in g and g[k] != r[k]))
PY
}
differing_registers() { # file: register values that differ from the reference, over blocks both read
  # The ID (0021) is the seed's, not a fault's.
  awk 'NR == FNR { ref[$1] = $0; next } !/failed/ && ($1 in ref) && $1 !~ /:0021:/ { split(ref[$1], a); for (i = 2; i <= NF; i++) if ($i != a[i]) n++ } END { print n + 0 }' \
    "$work/reference.txt" "$1"
}

echo "blocks: ${#blocks[@]} ($(wc -l < "$work/reference.txt") of them steady); medians of $runs interleaved runs; wrong = values that differ from the module's"
echo "failed: runs where dump exited non-zero (it names why); blocks the peer gave up on"
printf '%-28s %9s %9s %7s %11s %11s %12s %12s\n' condition ours peer ratio "ours wrong" "peer wrong" "ours failed" "peer failed"
condition() { # name timeout fault...
  local name=$1 timeout=$2; shift 2
  local ours=() peer=() ourWrong=0 peerWrong=0 ourFailed=0 peerFailed=0
  for _ in $(seq "$runs"); do
    start_sim "$@"; t=$(now)
    "$cli" dump --port "$pty" --timeout "$timeout" --retries 2 -o "$work/ours.json" >/dev/null 2>&1 || ourFailed=$((ourFailed + 1))
    ours+=("$(since "$t")"); stop_sim
    w=$(differing_settings "$work/ours.json"); [ "$w" != "-" ] && ourWrong=$((ourWrong + w)); rm -f "$work/ours.json"
    start_sim "$@"; t=$(now)
    "$master" "$pty" "$timeout" 2 "${blocks[@]}" > "$work/peer.txt" 2>/dev/null || true
    peer+=("$(since "$t")"); stop_sim
    peerWrong=$((peerWrong + $(differing_registers "$work/peer.txt")))
    peerFailed=$((peerFailed + $(grep -c failed "$work/peer.txt" || true)))
  done
  local o p
  o=$(echo "${ours[*]}" | median); p=$(echo "${peer[*]}" | median)
  printf '%-28s %8ss %8ss %7s %11s %11s %12s %12s\n' "$name" "$o" "$p" "$(awk -v o="$o" -v p="$p" 'BEGIN {printf "%.2f", o / p}')" \
    "$ourWrong" "$peerWrong" "$ourFailed" "$peerFailed"
}
condition "fault-free" 1000
for seed in 1 2 3; do condition "silent,p=0.2 seed $seed" 1000 --fault silent,p=0.2 --seed "$seed"; done
condition "delay:1300,p=0.3 (1000 ms)" 1000 --fault delay:1300,p=0.3 --seed 3
condition "delay:450,p=0.3 (300 ms)" 300 --fault delay:450,p=0.3 --seed 3
# Through a Modbus TCP gateway, against a libmodbus TCP master.
condition "TCP fault-free" 1000 --tcp 0
condition "TCP silent,p=0.2 seed 3" 1000 --tcp 0 --fault silent,p=0.2 --seed 3
condition "TCP delay:450,p=0.3 (300 ms)" 300 --tcp 0 --fault delay:450,p=0.3 --seed 3
