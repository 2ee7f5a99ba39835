#!/usr/bin/env bash
# format_cost.sh -- instructions per frame built and read under frame formats.
#
# callgrind counts the instructions of format_cost's measure() over 4096
# frames of a 20-byte body: the default frame's own build step, and the
# format steps under the default and under other formats.
#
# Usage: bench/format_cost.sh [build directory]   (default: build/bench; needs valgrind)
set -euo pipefail
cd "$(dirname "$0")/.."

program=$(realpath "${1:-build/bench}")/bin/format_cost
[ -x "$program" ] || {
    echo "format_cost.sh: $program is missing; build first (cmake --preset bench && cmake --build --preset bench)"
    exit 1
}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

per_frame() {
    valgrind --tool=callgrind --callgrind-out-file="$out/cg" --toggle-collect='*measure*' \
        "$program" "$@" >/dev/null 2>&1 || true
    awk '/^summary:/ { printf "%.0f", $2 / 4096 }' "$out/cg"
}

base=$(per_frame build-frame)
printf '%-36s %12s %8s\n' operation 'per frame' 'vs build'
printf '%-36s %12s %8s\n' 'build_frame (the default frame)' "$base" 1.00
for format in default cc1101 sx1231 wmbus-c 'check=CRC-32,whitening=pn9-ccitt'; do
    for op in encode check; do
        n=$(per_frame "$op" "$format")
        printf '%-36s %12s %8s\n' "$op $format" "$n" "$(awk -v a="$n" -v b="$base" 'BEGIN { printf "%.2f", a / b }')"
    done
done
