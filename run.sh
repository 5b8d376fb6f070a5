#!/usr/bin/env bash
# Sets up what is missing, builds the tool and starts it. Extra arguments
# go to the tool.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
cmake -S . -B build/app -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELT_TESTS=OFF >/dev/null
cmake --build build/app -j "$(nproc)"
exec build/app/app/velt4630-tool "$@"
