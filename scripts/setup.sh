#!/usr/bin/env bash
# Installs the Debian packages the build, tests and benchmarks need. As root it installs what is
# missing; otherwise it names the missing packages and fails.
set -euo pipefail

packages=(
    build-essential cmake g++ pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev
    librapidxml-dev
    clang libclang-rt-14-dev clang-format
    libtbb-dev libglm-dev libcereal-dev libpugixml-dev
    libcli11-dev nlohmann-json3-dev
    python3-dev pybind11-dev python3-numpy python3-pytest
    lldb-14 python3-lldb-14 llvm-14
)
extra_file="$(dirname "$0")/packages.extra"
if [[ -f "$extra_file" ]]; then
    while read -r pkg; do
        [[ -n "$pkg" && "$pkg" != \#* ]] && packages+=("$pkg")
    done <"$extra_file"
fi

missing=()
for pkg in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$pkg")
    fi
done

if ((${#missing[@]} == 0)); then
    exit 0
fi
if [[ $(id -u) -ne 0 ]]; then
    echo "Missing Debian packages: ${missing[*]}" >&2
    echo "Install them with: sudo apt-get install -y ${missing[*]}" >&2
    exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get install -y --no-install-recommends "${missing[@]}" || {
    apt-get update
    apt-get install -y --no-install-recommends "${missing[@]}"
}
