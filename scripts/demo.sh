#!/usr/bin/env bash
# Builds the library and mvlcrowd in Release and runs the crowd demo on examples/: the
# repartition of 5000 entities (1000 per character and rendering type) with the summary of picks
# against the weights, then three entities in detail. Extra arguments go to mvlcrowd.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
build="$root/build/release"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMVL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target mvlcrowd -j "$(nproc)"
examples="$root/examples/characters"
"$build/tools/mvlcrowd" repartition "$examples/townsfolk.mchr" "$examples/soldier.bin" \
    --entities 1000 --seed 2016 --detail 3 "$@"
