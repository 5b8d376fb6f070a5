#!/usr/bin/env bash
# Sets up what is missing, builds the tool and starts it. With no USB or
# ACM serial adapter attached it starts in demo mode: a simulated module on
# COM1. --no-demo starts it without; other arguments go to the tool.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
cmake -S . -B build/app -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELT_TESTS=OFF >/dev/null
cmake --build build/app -j "$(nproc)"

args=()
demo=auto
for a in "$@"; do
  case "$a" in
    --no-demo) demo=no ;;
    --demo) demo=yes ;;
    *) args+=("$a") ;;
  esac
done
if [ "$demo" = auto ]; then
  demo=yes
  for d in /dev/ttyUSB* /dev/ttyACM*; do
    [ -e "$d" ] && demo=no
  done
fi
if [ "$demo" = yes ]; then
  echo "No serial adapter found: starting with a simulated module on COM1 (--no-demo to skip)."
  args+=(--demo)
fi
exec build/app/app/velt4630-tool "${args[@]}"
