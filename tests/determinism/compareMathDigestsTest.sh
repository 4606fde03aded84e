#!/usr/bin/env bash
# Runs the math digest program as it is and with the C library's processor-specific function
# variants (fused multiply-add, AVX2) turned off, and fails when the results differ. On a
# processor without those features both runs take the same variants and agree trivially.
# Usage: compareMathDigestsTest.sh DIGEST_PROGRAM
set -uo pipefail
program="$1"

native="$("$program")" || {
    echo "FAILED: $program exited with $?"
    exit 1
}
baseline="$(GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA,-FMA4,-AVX512F "$program")" || {
    echo "FAILED: $program with the baseline variants exited with $?"
    exit 1
}
echo "this processor's variants:"
echo "$native"
echo "baseline variants:"
echo "$baseline"
if [[ "$native" != "$baseline" ]]; then
    echo "FAILED: the results depend on the C library's processor-specific variants"
    exit 1
fi
echo "same bits with both"
