#!/usr/bin/env bash
# Shows that the float-instruction check fails on binaries holding the instructions it refuses
# and passes the same code built with the project's rules.
# Usage: checkFloatInstructionsTest.sh CHECKER FMA3_OBJECT FMA4_OBJECT ESTIMATES_OBJECT PLAIN_OBJECT
set -uo pipefail
checker="$1"
fma3="$2"
fma4="$3"
estimates="$4"
plain="$5"
failures=0

fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# Runs the checker on one object and expects the given exit status and, in its output, each of
# the given patterns (extended regular expressions).
expect() {
    local object="$1" status="$2"
    shift 2
    local output code
    output="$("$checker" "$object" 2>&1)"
    code=$?
    echo "$output"
    [[ $code -eq $status ]] || fail "$(basename "$object"): exit status $code, expected $status"
    for pattern in "$@"; do
        grep -Eq "$pattern" <<<"$output" || fail "$(basename "$object"): no line matches '$pattern'"
    done
}

expect "$fma3" 1 ': probeMultiplyAdd\(float, float, float\): vfmadd[0-9]{3}ss$' \
    ': probeMultiplySubtract\(double, double, double\): vfmsub[0-9]{3}sd$' \
    ': probeMultiplyAddArrays\(.*\): vfmadd[0-9]{3}p?s'
expect "$fma4" 1 ': probeMultiplyAdd\(float, float, float\): vfmaddss$' \
    ': probeMultiplySubtract\(double, double, double\): vfmsubsd$'
expect "$estimates" 1 ': probeReciprocalSqrtEstimate\(float\): v?rsqrtss$' \
    ': probeReciprocalEstimates\(.*\): v?rcpps$'
expect "$plain" 0 'no estimate or fused multiply-add instruction'
# A path that is not a binary must fail, not pass as clean.
expect "$(dirname "$0")/checkFloatInstructionsTest.sh" 2 'objdump failed'

if ((failures > 0)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "the check finds every kind of refused instruction and passes the plain build"
