#!/usr/bin/env bash
# forms.sh -- the plain and the fast forms of the library's steps side by side.
#
# For every step that has a fast form (bit text into bytes and back, bit text with
# line ends read into its bits, the search for the sync pattern's first
# occurrence, the whole sync search, the check sequence, hex digits into bit
# text), at a typical frame of 22 bytes (its checked
# region is 12 bytes) and at the largest of 8192, it prints
#   ns            the median processor time per call of 5 repetitions, all
#                 forms measured in one run of library_bench (processor time,
#                 not wall time, so that what a virtual machine's host takes
#                 does not count)
#   instructions  per call, counted by callgrind in that form's function
# and each as a multiple of the plain form's. The times are noisy on a
# shared machine; compare the ratios within one run, and the instruction
# counts, which repeat.
#
# Usage: bench/forms.sh [library_bench]   (default: build/bench/bin/library_bench)
# Build it first: cmake --preset bench && cmake --build --preset bench.
# Needs valgrind.
set -euo pipefail
cd "$(dirname "$0")/.."

bench=$(realpath "${1:-build/bench/bin/library_bench}")
[ -x "$bench" ] || {
    echo "forms.sh: $bench is missing; build it (cmake --preset bench && cmake --build --preset bench)"
    exit 1
}
command -v valgrind >/dev/null || {
    echo "forms.sh: valgrind is missing (apt-get install valgrind)"
    exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
steps='bm_(bitstring_to_bytes|bytes_to_bitstring|read_bit_text|first_occurrence|find_preamble_start_in_bit|crc|hex_to_bits)/[a-z0-9]+/(22|8192)$'

# The function in which callgrind counts a benchmark's instructions.
function_of() {
    local step=${1%%/*} form=${1#*/}
    case "$step/$form" in
    bm_bitstring_to_bytes/*) echo "radioframe::forms::groups_to_bytes_$form" ;;
    bm_bytes_to_bitstring/*) echo "radioframe::forms::bytes_to_text_$form" ;;
    bm_read_bit_text/*) echo "radioframe::forms::bit_text_$form" ;;
    bm_first_occurrence/*) echo "radioframe::forms::first_occurrence_$form" ;;
    bm_find_preamble_start_in_bit/plain) echo "radioframe::forms::sync_search_plain" ;;
    bm_find_preamble_start_in_bit/fast) echo "radioframe::find_preamble_start_in_bit" ;;
    bm_crc/*) echo "radioframe::forms::crc_$form" ;;
    bm_hex_to_bits/*) echo "radioframe::forms::hex_digits_$form" ;;
    esac
}

"$bench" --benchmark_filter="$steps" --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
    awk -F, '$1 ~ /_median"$/ { name = $1; gsub(/"|_median/, "", name); print name, $4 }' \
        >"$work/times"

# One callgrind run per benchmark, side by side; instructions per call are
# the function's inclusive count over its number of calls.
count() {
    local name=$1 out
    out="$work/cg.$(echo "$name" | tr / .)"
    valgrind --tool=callgrind --callgrind-out-file="$out" --collect-atstart=no \
        --toggle-collect="$(function_of "${name%/*}")*" \
        "$bench" --benchmark_filter="^$name\$" --benchmark_min_time=0.01 >/dev/null 2>&1
    callgrind_annotate --tree=caller "$out" 2>/dev/null |
        awk -v name="$name" '/PROGRAM TOTALS/ { gsub(/,/, "", $1); total = $1 }
            /\(([0-9,]+)x\)/ { match($0, /\(([0-9,]+)x\)/); c = substr($0, RSTART + 1, RLENGTH - 3);
                gsub(/,/, "", c); calls += c }
            END { printf "%s %.1f\n", name, total / calls }'
}
export -f count function_of
export bench work
awk '{ print $1 }' "$work/times" | xargs -P "$(nproc)" -I{} bash -c 'count {}' >"$work/counts"

printf '| step | form | bytes | ns | x plain | instructions | x plain |\n'
printf '|---|---|---:|---:|---:|---:|---:|\n'
join <(sort "$work/times") <(sort "$work/counts") |
    awk '{ split($1, part, "/"); step = part[1]; sub(/^bm_/, "", step)
           print step, part[3], (part[2] == "plain" ? 0 : 1), part[2], $2, $3 }' |
    sort -k1,1 -k2,2n -k3,3n -k4,4 |
    awk '{ key = $1 "/" $2
           if ($4 == "plain") { ns[key] = $5; ir[key] = $6 }
           printf "| %s | %s | %d | %.1f | %.2f | %.0f | %.2f |\n",
                  $1, $4, $2, $5, $5 / ns[key], $6, $6 / ir[key] }'
