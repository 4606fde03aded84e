#!/usr/bin/env bash
# Builds the library and the demo in Release and runs the demo.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
build="$root/build/release"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMVL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target mvlDemo -j "$(nproc)"
"$build/tools/mvlDemo" "$@"
