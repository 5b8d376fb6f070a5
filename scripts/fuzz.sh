#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time
# (seconds, default 30) from its seed corpus. A crash fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}

command -v clang++ >/dev/null || { echo "clang++ is needed for fuzzing" >&2; exit 1; }
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DVELT_FUZZ=ON -DVELT_TESTS=OFF >/dev/null
targets=$(sed -n 's/^velt_add_fuzzer(\([a-z_]*\) .*/\1/p' fuzz/CMakeLists.txt)
# shellcheck disable=SC2086
cmake --build build/fuzz -j "$(nproc)" --target $targets

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for t in $targets; do
  seeds=fuzz/corpus/${t#fuzz_}
  [ -d "$seeds" ] || seeds=fuzz/corpus/codec
  mkdir -p "$work/$t"
  cp -r "$seeds"/. "$work/$t"/
  echo "== $t: ${seconds}s from $(ls "$seeds" | wc -l) seeds"
  build/fuzz/fuzz/"$t" -max_total_time="$seconds" -print_final_stats=1 "$work/$t" 2>"$work/$t.log" || {
    tail -n 40 "$work/$t.log"; echo "FAILED: $t" >&2; exit 1; }
  grep -E 'stat::(number_of_executed_units|average_exec_per_sec|new_units_added)' "$work/$t.log" || true
  echo "corpus: $(ls "$work/$t" | wc -l) inputs"
done
