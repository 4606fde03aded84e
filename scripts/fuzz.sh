#!/usr/bin/env bash
# Runs every fuzz target found as fuzz/fuzz*.cpp, built in the given directory:
#   1. replays, without fuzzing, each input kept under fuzz/regressions/<target>/ and the seeds
#      under fuzz/corpus/<target>/: any crash, leak or failed check fails the run;
#   2. fuzzes, sharing the total budget (seconds, default MVL_FUZZ_TOTAL_SECONDS or 840) equally
#      among the targets, as many at a time as there are cores.
# A crash found while fuzzing is left in build/fuzz-artifacts/<target>/: add it to
# fuzz/regressions/<target>/ with the fix, so that every later run replays it.
# Usage: scripts/fuzz.sh <directory of fuzz binaries> [total seconds]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
binaries="$1"
total="${2:-${MVL_FUZZ_TOTAL_SECONDS:-840}}"
parallel="${MVL_FUZZ_PARALLEL:-$(nproc)}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:halt_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

targets=()
for source in "$root"/fuzz/fuzz*.cpp; do
    targets+=("$(basename "$source" .cpp)")
done
count=${#targets[@]}
(( count > 0 )) || exit 0
limits=(-timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=2048)

echo "-- replaying kept inputs"
for name in "${targets[@]}"; do
    inputs=()
    for dir in "$root/fuzz/regressions/$name" "$root/fuzz/corpus/$name"; do
        [[ -d "$dir" ]] && compgen -G "$dir/*" >/dev/null && inputs+=("$dir"/*)
    done
    (( ${#inputs[@]} > 0 )) || continue
    # Given files (not directories), libFuzzer runs each once and stops.
    if ! "$binaries/$name" "${limits[@]}" "${inputs[@]}" >"$binaries/$name.replay.log" 2>&1; then
        tail -n 40 "$binaries/$name.replay.log"
        echo "$name: a kept input fails" >&2
        exit 1
    fi
    echo "$name: ${#inputs[@]} inputs pass"
done

# `parallel` targets run at a time, in rounds of equal length that together take `total`
# seconds: each target gets total / rounds seconds of one core.
rounds=$(( (count + parallel - 1) / parallel ))
share=$(( total / rounds ))
(( share >= 1 )) || share=1
echo "-- fuzzing ${count} targets, ${share}s each, ${parallel} at a time"
run_one() { # name
    local name="$1" corpus="$binaries/corpus/$1" artifacts="$root/build/fuzz-artifacts/$1/"
    mkdir -p "$corpus" "$artifacts"
    local seeds=()
    [[ -d "$root/fuzz/corpus/$name" ]] && seeds+=("$root/fuzz/corpus/$name")
    [[ -d "$root/fuzz/regressions/$name" ]] && seeds+=("$root/fuzz/regressions/$name")
    if "$binaries/$name" "${limits[@]}" -max_total_time="$share" -print_final_stats=1 \
        -artifact_prefix="$artifacts" "$corpus" "${seeds[@]}" >"$binaries/$name.fuzz.log" 2>&1; then
        echo "$name: $(grep -a -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$binaries/$name.fuzz.log" | grep -o '[0-9]*$') runs, no fault"
    else
        tail -n 60 "$binaries/$name.fuzz.log"
        echo "$name: fault found, input kept in $artifacts" >&2
        return 1
    fi
}
failed=0
running=0
for name in "${targets[@]}"; do
    run_one "$name" &
    running=$((running + 1))
    if (( running >= parallel )); then
        wait -n || failed=1
        running=$((running - 1))
    fi
done
while (( running > 0 )); do
    wait -n || failed=1
    running=$((running - 1))
done
exit "$failed"
