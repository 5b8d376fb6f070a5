# Sourced by the figure scripts: a scratch HOME, the built programs, and
# simulated modules started on pseudo-terminals and stopped at the end.
# Needs $build set.
cli=$build/cli/velt4630
sim=$build/sim/velt4630-sim
work=$(mktemp -d)
export HOME=$work XDG_CONFIG_HOME=$work
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT

start_sim() { # args...; sets $pty, or tcp://HOST:PORT with --tcp (the frame log, with --verbose, goes to $work/sim.log)
  "$sim" "$@" > "$work/sim.out" 2> "$work/sim.log" &
  pids+=($!)
  for _ in $(seq 100); do grep -q '^PTY \|^TCP ' "$work/sim.out" 2>/dev/null && break; sleep 0.05; done
  pty=$(sed -n 's/^PTY //p; s|^TCP |tcp://|p' "$work/sim.out")
}
stop_sim() { kill "${pids[-1]}" 2>/dev/null || true; wait "${pids[-1]}" 2>/dev/null || true; }
