#!/usr/bin/env bash
# process.sh -- what a whole run of each program costs, against an empty C program.
#
# The programs run once per captured frame, so start-up, conversion and output
# all count. For every program on its largest realistic input this prints:
#   instructions  callgrind's count for the whole process
#   per char      (instructions - the program's own start-up) / input length,
#                 start-up being the run without arguments (the usage text;
#                 chipcodec prints nothing)
#   8x            cost above start-up on the input divided by the cost on an
#                 input 8 times shorter (linear growth gives 8)
#   wall ratio    mean wall time over that of a statically linked empty C
#                 program, all commands measured in one hyperfine run
#   limit         the target: start-up instructions, or instructions per
#                 character; 8x must stay at most 8.5. The exit status is 1
#                 when a target is missed.
#
# Usage: bench/process.sh [binary directory]   (default: build/default/bin)
# Needs a C compiler with a static C library (gcc, libc6-dev); installs the Debian
# packages valgrind and hyperfine when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."

bin=$(realpath "${1:-build/default/bin}")
for program in framecodec scramblecodec stuffcodec chipcodec; do
    [ -x "$bin/$program" ] || {
        echo "process.sh: $bin/$program is missing; build first (cmake --workflow --preset default)"
        exit 1
    }
done
# Debian packages the measurement needs, installed only when missing.
source .ci/need_packages.sh
need_packages valgrind hyperfine

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The floor: a statically linked C program that does nothing.
echo 'int main(void) { return 0; }' >"$work/empty.c"
cc -O2 -static -o "$work/empty" "$work/empty.c"

# Reproducible pseudo-random 0/1 text of a given length (a fixed linear congruential sequence).
random_bits() {
    awk -v n="$1" -v seed="$2" 'BEGIN {
        x = seed
        for (i = 0; i < n; i++) {
            x = (x * 1103515245 + 12345) % 2147483648
            printf "%d", int(x / 65536) % 2
        }
    }'
}

preamble=10101010101010101010101010101010
sync=11101001110010101110100111001010

# A plain frame of `length` characters: preamble, sync pattern, payload.
plain_frame() { printf '%s%s%s' "$preamble" "$sync" "$(random_bits $(($1 - 64)) "$2")"; }

# The same frame as sent: framecodec's encoding, cut back to `length` characters
# (the encoder repeats the last character and ends with a newline).
encoded_frame() {
    local sent
    sent=$("$bin/framecodec" e "$(plain_frame "$1" "$2")")
    printf '%s' "${sent:0:$1}"
}

# Line-coded text: stuffcodec's encoding of random data, cut to `length`.
line_text() {
    local line
    line=$("$bin/stuffcodec" e "$(random_bits $(($1 * 2 / 3 + 8)) "$2")")
    printf '%s' "${line:0:$1}"
}

# Chips: chipcodec's expansion of random bits, cut to `length`.
chip_text() {
    local chips
    chips=$("$bin/chipcodec" d "$(random_bits $(($1 / 2)) "$2")")
    printf '%s' "${chips:0:$1}"
}

# Largest inputs: framecodec 65536 characters, scramblecodec 2048, the line and
# chip codecs 130992 (divisible by 8 and 12, within the 131071 an argument holds).
# Every case: name, program, mode, the most instructions per character it may
# cost, input file; the same with ".8" is 8 times shorter.
cases=()
add_case() {  # name program mode limit length generator...
    local name=$1 program=$2 mode=$3 limit=$4 length=$5
    shift 5
    "$@" "$length" 7 >"$work/$name.in"
    "$@" $((length / 8)) 7 >"$work/$name.8.in"
    cases+=("$name:$program:$mode:$limit")
}

# The targets: start-up instructions, and the growth for 8 times the input.
startup_limit=150000
growth_limit=8.5
missed=()
add_case "framecodec d" framecodec d 20 65536 encoded_frame
add_case "framecodec e" framecodec e 20 65536 plain_frame
add_case "scramblecodec d" scramblecodec d 10 2048 random_bits
add_case "scramblecodec e" scramblecodec e 10 2048 random_bits
add_case "stuffcodec d" stuffcodec d 8 130992 line_text
add_case "stuffcodec e" stuffcodec e 8 130992 random_bits
add_case "chipcodec d" chipcodec d 12 130992 random_bits
# Collapsing is a plain loop over the chips (about 14.2 per character): the
# word-at-a-time version it replaced cost 6.8 but 213 lines, for a wall ratio
# unchanged at about 2.2 on this, the largest input.
add_case "chipcodec e" chipcodec e 16 130992 chip_text

# Instructions of one whole run, from callgrind's summary line.
instructions() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
        awk '/Collected/ { print $NF }'
}

hyperfine_args=(-N --warmup 20 --min-runs 200 --export-csv "$work/times.csv" --style none
    -n empty "$work/empty")
for program in framecodec scramblecodec stuffcodec chipcodec; do
    hyperfine_args+=(-n "$program" "$bin/$program")
done
for entry in "${cases[@]}"; do
    IFS=: read -r name program mode _ <<<"$entry"
    hyperfine_args+=(-n "$name" "$bin/$program $mode $(cat "$work/$name.in")")
done
hyperfine "${hyperfine_args[@]}" >/dev/null 2>&1

# Mean wall time of a named command, from hyperfine's table.
mean() { awk -F, -v name="$1" '$1 == name { print $2 }' "$work/times.csv"; }
empty_mean=$(mean empty)
ratio() { awk -v a="$(mean "$1")" -v b="$empty_mean" 'BEGIN { printf "%.2f", a / b }'; }

empty_count=$(instructions "$work/empty")
row='| %-24s | %7s | %12s | %8s | %5s | %10s | %6s |\n'
printf "$row" run "input" instructions "per char" 8x "wall ratio" limit
printf '|%s|%s|%s|%s|%s|%s|%s|\n' -------------------------- ---------: -------------: \
    ---------: ------: -----------: -------:
printf "$row" "empty C (static)" 0 "$empty_count" - - 1.00 -
declare -A startup
for program in framecodec scramblecodec stuffcodec chipcodec; do
    startup[$program]=$(instructions "$bin/$program")
    printf "$row" "$program (start-up)" 0 "${startup[$program]}" - - "$(ratio "$program")" \
        "$startup_limit"
    [ "${startup[$program]}" -le "$startup_limit" ] || missed+=("$program start-up")
done
for entry in "${cases[@]}"; do
    IFS=: read -r name program mode limit <<<"$entry"
    input=$(cat "$work/$name.in")
    short=$(cat "$work/$name.8.in")
    full=$(instructions "$bin/$program" "$mode" "$input")
    eighth=$(instructions "$bin/$program" "$mode" "$short")
    base=${startup[$program]}
    per_char=$(awk -v a="$full" -v b="$base" -v n="${#input}" 'BEGIN { printf "%.2f", (a - b) / n }')
    growth=$(awk -v a="$full" -v b="$base" -v c="$eighth" 'BEGIN { printf "%.2f", (a - b) / (c - b) }')
    printf "$row" "$name" "${#input}" "$full" "$per_char" "$growth" "$(ratio "$name")" "$limit"
    awk -v x="$per_char" -v limit="$limit" 'BEGIN { exit !(x <= limit) }' ||
        missed+=("$name per character")
    awk -v x="$growth" -v limit="$growth_limit" 'BEGIN { exit !(x <= limit) }' ||
        missed+=("$name growth")
done

# limit: start-up instructions, or instructions per character; every 8x at most 8.5.
if [ "${#missed[@]}" -gt 0 ]; then
    printf 'over the target: %s\n' "${missed[@]}"
    exit 1
fi
echo "every target met"
