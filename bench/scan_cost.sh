#!/usr/bin/env bash
# scan_cost.sh -- instructions per bit of the frame scanner in each form, and
# per character of the sync search on the same bits as text.
#
# callgrind counts the instructions of scan_cost's measure() over 4 runs on
# 2^20 pseudo-random bits (no frame in them, so every bit is searched); the
# table gives them per bit, as a share of the sync search's count, and next
# to the budget of each: this build's figure, rounded up to a tenth, which a
# change may lower and must not raise. The exit status is 1 when a count is
# over its budget.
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

# Instructions a bit: the budget of the sync search, and of each form of the
# scanner by the errors it allows (0 to 4).
sync_budget=2.1
declare -A budgets=(
    [text]="1.8 1.9 1.9 1.9 2.1"
    [unpacked]="1.8 1.9 1.9 1.9 2.1"
    [packed]="1.1 1.2 1.2 1.2 1.4"
)
status=0
over() { awk -v cost="$1" -v budget="$2" 'BEGIN { exit !(cost > budget) }'; }

sync=$(per_bit sync)
printf '%-24s %10s %8s %8s\n' operation 'per bit' 'vs sync' budget
printf '%-24s %10s %8s %8s\n' 'sync search (text)' "$sync" 1.00 "$sync_budget"
if over "$sync" "$sync_budget"; then
    echo "scan_cost.sh: the sync search is over its budget"
    status=1
fi
for errors in 0 1 2 3 4; do
    for form in text unpacked packed; do
        cost=$(per_bit "$form" "$errors")
        read -r -a budget <<<"${budgets[$form]}"
        printf '%-24s %10s %8s %8s\n' "scan $form, $errors errors" "$cost" \
            "$(awk -v cost="$cost" -v sync="$sync" 'BEGIN { printf "%.2f", cost / sync }')" \
            "${budget[$errors]}"
        if over "$cost" "${budget[$errors]}"; then
            echo "scan_cost.sh: scan $form with $errors errors is over its budget"
            status=1
        fi
    done
done
exit "$status"
