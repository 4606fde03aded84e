#!/usr/bin/env bash
# Builds and runs the whole test suite: a warnings-as-errors build, the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, the concurrency tests under ThreadSanitizer,
# the fuzzers (every kept input replayed, then MVL_FUZZ_TOTAL_SECONDS of fuzzing shared by the
# targets), the install and consumer check, and the format check.
# Set MVL_TEST_STAGES to a subset of "main asan tsan fuzz install format" to run fewer stages.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
jobs="$(nproc)"
stages="${MVL_TEST_STAGES:-main asan tsan fuzz install format}"
fuzz_total="${MVL_FUZZ_TOTAL_SECONDS:-840}"

has_stage() { [[ " $stages " == *" $1 "* ]]; }
banner() { printf '\n==== %s ====\n' "$*"; }

run_suite() { # build-dir, extra cmake args...
    local build="$1"
    shift
    cmake -S "$root" -B "$build" -DMVL_WERROR=ON "$@" >/dev/null
    cmake --build "$build" -j "$jobs"
    (cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 900)
}

if has_stage main; then
    banner "build and test"
    run_suite "$root/build/ci-main" -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi

if has_stage asan; then
    banner "AddressSanitizer + UndefinedBehaviorSanitizer"
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    run_suite "$root/build/ci-asan" -DCMAKE_BUILD_TYPE=Debug -DMVL_SANITIZE=address,undefined \
        -DMVL_BUILD_TOOLS=OFF
fi

if has_stage tsan; then
    banner "ThreadSanitizer (concurrency tests)"
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
    run_suite "$root/build/ci-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMVL_SANITIZE=thread \
        -DMVL_BUILD_TOOLS=OFF
fi

if has_stage fuzz && compgen -G "$root/fuzz/fuzz*.cpp" >/dev/null; then
    banner "fuzzers: replay of regressions and seeds, then ${fuzz_total}s shared"
    build="$root/build/ci-fuzz"
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DMVL_BUILD_FUZZERS=ON -DMVL_BUILD_TESTS=OFF -DMVL_BUILD_TOOLS=OFF -DMVL_BUILD_SHADERS=OFF \
        -DMVL_SANITIZE=address,undefined -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
    cmake --build "$build" -j "$jobs"
    "$root/scripts/fuzz.sh" "$build/fuzz" "$fuzz_total"
fi

if has_stage install; then
    banner "install and find_package consumer"
    build="$root/build/ci-main"
    [[ -f "$build/CMakeCache.txt" ]] || cmake -S "$root" -B "$build" >/dev/null
    python_dir="$(sed -n 's/^MVL_PYTHON_INSTALL_DIR:STRING=//p' "$build/CMakeCache.txt")"
    targets=(mvlCore)
    [[ -n "$python_dir" ]] && targets+=(mvlcorePython)
    cmake --build "$build" --target "${targets[@]}" -j "$jobs"
    prefix="$root/build/ci-prefix"
    rm -rf "$prefix"
    cmake --install "$build" --prefix "$prefix" >/dev/null
    cmake -S "$root/tests/consumer" -B "$root/build/ci-consumer" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
    cmake --build "$root/build/ci-consumer" -j "$jobs"
    "$root/build/ci-consumer/mvlConsumer"
    if [[ -n "$python_dir" ]]; then
        (cd / && PYTHONPATH="$prefix/$python_dir" /usr/bin/python3 -c \
            'import mvlcore; print("installed mvlcore:", mvlcore.__library_version__)')
    fi
fi

if has_stage format; then
    banner "format check"
    files=$(cd "$root" && git ls-files '*.h' '*.cpp' 2>/dev/null || true)
    if [[ -n "$files" ]]; then
        (cd "$root" && clang-format --dry-run -Werror $files)
    fi
fi

banner "all stages passed: $stages"
