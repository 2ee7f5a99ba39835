#!/usr/bin/env bash
# scan_cost.sh -- instructions per bit of the frame scanner in each form, and
# per character of the sync search on the same bits as text.
#
# callgrind counts the instructions of scan_cost's measure() over 4 runs on
# 2^20 pseudo-random bits (no frame in them, so every bit is searched); the
# table gives them per bit and as a share of the sync search's count.
#
# Usage: bench/scan_cost.sh [build directory]   (default: build/bench; needs valgrind)
set -euo pipefail
cd "$(dirname "$0")/.."

program=$(realpath "${1:-build/bench}")/bin/scan_cost
[ -x "$program" ] || {
    echo "scan_cost.sh: $program is missing; build first (cmake --preset bench && cmake --build --preset bench)"
    exit 1
}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

per_bit() {
    valgrind --tool=callgrind --callgrind-out-file="$out/cg" --toggle-collect='*measure*' \
        "$program" "$@" >/dev/null 2>&1 || true
    awk '/^summary:/ { printf "%.2f", $2 / (4 * 1048576) }' "$out/cg"
}

sync=$(per_bit sync)
printf '%-24s %10s %8s\n' operation 'per bit' 'vs sync'
printf '%-24s %10s %8s\n' 'sync search (text)' "$sync" 1.00
for errors in 0 1 2 3 4; do
    for form in text unpacked packed; do
        cost=$(per_bit "$form" "$errors")
        printf '%-24s %10s %8s\n' "scan $form, $errors errors" "$cost" \
            "$(awk -v cost="$cost" -v sync="$sync" 'BEGIN { printf "%.2f", cost / sync }')"
    done
done
