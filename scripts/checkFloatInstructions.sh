#!/usr/bin/env bash
# Lists, from the disassembly of each binary given, the floating-point instructions whose results
# differ between x86-64 processors or from the rounding of the source: reciprocal and
# reciprocal-square-root estimates (rcpss, rsqrtps, vrcp14ps, vrsqrt28sd, ...; 3DNow! pfrcp,
# pfrsqrt; the AVX-512ER exponential estimate vexp2ps) and fused multiply-adds of every encoding
# (FMA3 vfmadd132ps ..., FMA4 vfmaddps ..., the AVX-512 and half-precision forms).
#
# Usage: checkFloatInstructions.sh BINARY...
# Exit status: 0 when none is found, 1 when some are (each printed as "binary: function:
# instruction"), 2 when a binary cannot be disassembled or holds no code, so that a wrong path
# never passes for a clean one.
set -euo pipefail

if (($# == 0)); then
    echo "usage: $(basename "$0") BINARY..." >&2
    exit 2
fi
if ! command -v objdump >/dev/null; then
    echo "objdump not found (Debian package binutils)" >&2
    exit 2
fi

found=0
for binary in "$@"; do
    if [[ ! -f "$binary" ]]; then
        echo "$binary: no such file" >&2
        exit 2
    fi
    if ! listing="$(objdump -d --no-show-raw-insn -C "$binary" 2>&1)"; then
        echo "$binary: objdump failed: $listing" >&2
        exit 2
    fi
    # Prints one line per refused instruction and, last, the number of instructions read.
    report="$(awk -v binary="$binary" '
        /^[0-9a-f]+ <.*>:$/ {
            function_name = substr($0, index($0, "<") + 1)
            sub(/>:$/, "", function_name)
            next
        }
        /^ *[0-9a-f]+:\t/ {
            ++instructions
            split($0, fields, "\t")
            count = split(fields[2], words, " ")
            for (i = 1; i <= count; ++i) {
                word = words[i]
                if (word !~ /^(\{[a-z0-9]+\}|cs|ds|es|fs|gs|ss|lock|rep|repz|repe|repnz|repne|notrack|bnd|data16|data32|addr16|addr32|xacquire|xrelease|rex[.A-Z]*)$/)
                    break
            }
            if (word ~ /^v?(rcp|rsqrt)[0-9a-z]*$/ ||
                word ~ /^pfr(cp|sq)[0-9a-z]*$/ ||
                word ~ /^vexp2p[sd]$/ ||
                word ~ /^vf(n?m(add|sub)|maddsub|msubadd|c?maddc|c?mulc)[0-9a-z]*$/)
                printf "%s: %s: %s\n", binary, function_name, word
        }
        END { printf "instructions %d\n", instructions }
    ' <<<"$listing")"
    read -r _ instructionCount <<<"$(tail -n 1 <<<"$report")"
    if ((instructionCount == 0)); then
        echo "$binary: no instructions in the disassembly" >&2
        exit 2
    fi
    refused="$(sed '$d' <<<"$report")"
    if [[ -n "$refused" ]]; then
        echo "$refused"
        found=1
    else
        echo "$binary: no estimate or fused multiply-add instruction in $instructionCount"
    fi
done
exit "$found"
