#!/usr/bin/env bash
# batch.sh -- radioframe decode on a file of captures, against cat and against
# one framecodec process per capture.
#
# The file holds 100 000 typical captures (bench/captures.sh): 22-byte frames
# as `framecodec e` sends them (the bits and the repeated last character),
# each behind 0 to 40 pseudo-random lead-in bits, one per line. One hyperfine
# run measures
#   radioframe decode FILE     the whole file in one process
#   cat FILE                   the floor: reading and writing the bytes
#   framecodec d, per capture  a shell loop over the first 1 000 captures;
#                              its time is scaled by 100 to the whole file
# and callgrind counts the instructions of radioframe decode per input
# character, on one thread (the first processor this script may use, so
# that it can be kept off others' processors with taskset), so that the
# count is the same from run to run. It prints the count next to its budget and its goal: the
# budget is this build's figure, which a change may lower and must not
# raise; the goal is where decode is meant to get. The exit status is 1 when
# radioframe decode is less than 500 times faster than the loop, more than 3
# times slower than cat, or over its budget of instructions per character.
#
# With a second binary directory, another build of radioframe (say, of the
# main branch) is timed against this one in the same hyperfine runs: decode
# by file at 100 000 and at 10 million captures (the file 100 times over,
# about 2 GB), inspect and expand at 10 million, and decode through a pipe
# against the same on that one processor and against cat | cat.
# The status is then also 1 when this build is more than 5 % slower than
# the other by file at 100 000 captures, slower at 10 million, or more
# than 10 % slower through a pipe than on one processor (the same loop runs
# in both, so the ratio is 1 within the noise).
#
# Usage: bench/batch.sh [binary directory [other binary directory]]
#        (default: build/default/bin)
# Needs valgrind and hyperfine (Debian packages of those names).
set -euo pipefail
cd "$(dirname "$0")/.."

bin=$(realpath "${1:-build/default/bin}")
other=${2:+$(realpath "$2")}
for program in framecodec radioframe; do
    [ -x "$bin/$program" ] || {
        echo "batch.sh: $bin/$program is missing; build first (cmake --workflow --preset default)"
        exit 1
    }
done
for tool in valgrind hyperfine; do
    command -v "$tool" >/dev/null || {
        echo "batch.sh: $tool is missing (apt-get install $tool)"
        exit 1
    }
done

one=$(python3 -c 'import os; print(min(os.sched_getaffinity(0)))')
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
captures=100000
subset=1000

bench/captures.sh "$captures" "$bin/radioframe" "$work/captures.txt"
head -n "$subset" "$work/captures.txt" >"$work/subset.txt"
file="$work/captures.txt"
chars=$(wc -c <"$file")
echo "captures: $captures lines, $chars bytes"

# Every capture decodes, and to exactly what framecodec prints for it.
"$bin/radioframe" decode "$file" >"$work/decoded.txt"
while IFS= read -r capture; do
    "$bin/framecodec" d "$capture"
    echo
done <"$work/subset.txt" >"$work/expected.txt"
cmp <(head -n "$subset" "$work/decoded.txt") "$work/expected.txt"
[ "$(grep -c . "$work/decoded.txt")" -eq "$captures" ]

# The processor time of this machine before and after the timed runs: on a
# virtual machine, the share the host took (steal) tells how far the wall
# times can be trusted.
head -n 1 /proc/stat >"$work/stat.before" 2>/dev/null || true
hyperfine --warmup 5 --runs 40 --export-json "$work/times.json" -N \
    --command-name "radioframe decode ($captures)" "$bin/radioframe decode $file" \
    --command-name "cat ($captures)" "cat $file" >/dev/null
head -n 1 /proc/stat >"$work/stat.after" 2>/dev/null || true
hyperfine --warmup 1 --runs 5 --export-json "$work/loop.json" \
    --command-name "framecodec d per capture ($subset)" \
    "while IFS= read -r c; do $bin/framecodec d \"\$c\"; done <$work/subset.txt >/dev/null" \
    >/dev/null

# Instructions a character: the budget, this build's figure, and the goal.
budget=8.5
goal=7
taskset -c "$one" valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" \
    "$bin/radioframe" decode "$file" >/dev/null 2>"$work/callgrind.log"
instructions=$(awk '/^summary:/ { print $2 }' "$work/callgrind.out")

status=0
python3 - "$work/times.json" "$work/loop.json" "$captures" "$subset" "$instructions" "$chars" \
    "$work/stat.before" "$work/stat.after" "$budget" "$goal" <<'PY' || status=$?
import json, sys
times, loop, captures, subset, instructions, chars, before, after, budget, goal = sys.argv[1:]
budget = float(budget)
rows = json.load(open(times))["results"] + json.load(open(loop))["results"]
radioframe, cat, per_capture = (r["mean"] for r in rows)
scaled = per_capture * int(captures) / int(subset)
per_char = int(instructions) / int(chars)
print("| run | mean | for 100 000 captures | radioframe decode is |")
print("|---|---:|---:|---:|")
print(f"| radioframe decode, one process | {radioframe * 1e3:.1f} ms | {radioframe * 1e3:.1f} ms | - |")
print(f"| cat | {cat * 1e3:.1f} ms | {cat * 1e3:.1f} ms | {radioframe / cat:.2f}x the time of cat |")
print(f"| framecodec d, one process per capture ({subset}) | {per_capture * 1e3:.0f} ms | "
      f"{scaled:.1f} s (scaled) | {scaled / radioframe:.0f}x faster |")
print()
print(f"callgrind: {int(instructions)} instructions for {chars} characters, "
      f"{per_char:.2f} per character, one thread (budget {budget}, goal {goal})")
try:
    # cpu user nice system idle iowait irq softirq steal
    start, end = ([int(v) for v in open(f).read().split()[1:9]] for f in (before, after))
    delta = [b - a for a, b in zip(start, end)]
    busy = delta[0] + delta[1] + delta[2] + delta[5] + delta[6]
    if busy + delta[7] > 0:
        print(f"steal while timed: the host took {100 * delta[7] / (busy + delta[7]):.0f}% "
              f"of the processor time this machine used or wanted")
except (OSError, ValueError):
    pass
if per_char > budget:
    print(f"batch.sh: {per_char:.2f} instructions a character is over the budget of {budget}")
ok = scaled / radioframe >= 500 and radioframe / cat <= 3 and per_char <= budget
sys.exit(0 if ok else 1)
PY
[ -n "$other" ] || exit "$status"
[ -x "$other/radioframe" ] || { echo "batch.sh: $other/radioframe is missing"; exit 1; }

# This build against the other, in the same runs.
large="$work/large.txt"
for _ in $(seq 100); do cat "$file"; done >"$large"
cmp <("$bin/radioframe" decode "$large") <("$other/radioframe" decode "$large")
echo "against $other/radioframe: $(wc -c <"$large") bytes for $((100 * captures)) captures"
hyperfine --warmup 5 --runs 40 --export-json "$work/small.json" -N \
    --command-name "this: decode" "$bin/radioframe decode $file" \
    --command-name "other: decode" "$other/radioframe decode $file" >/dev/null
hyperfine --warmup 2 --runs 10 --export-json "$work/large.json" -N \
    --command-name "this: decode" "$bin/radioframe decode $large" \
    --command-name "other: decode" "$other/radioframe decode $large" \
    --command-name "this: inspect" "$bin/radioframe inspect $large" \
    --command-name "other: inspect" "$other/radioframe inspect $large" \
    --command-name "this: expand" "$bin/radioframe expand $large" \
    --command-name "other: expand" "$other/radioframe expand $large" >/dev/null
hyperfine --warmup 5 --runs 30 --export-json "$work/pipe.json" \
    --command-name "this: pipe" "cat $file | $bin/radioframe decode >/dev/null" \
    --command-name "this: pipe, one processor" \
    "cat $file | taskset -c $one $bin/radioframe decode >/dev/null" \
    --command-name "other: pipe" "cat $file | $other/radioframe decode >/dev/null" \
    --command-name "other: pipe, one processor" \
    "cat $file | taskset -c $one $other/radioframe decode >/dev/null" \
    --command-name "cat | cat" "cat $file | cat >/dev/null" >/dev/null

python3 - "$work/small.json" "$work/large.json" "$work/pipe.json" "$status" <<'PY'
import json, sys
small, large, pipe = ({r["command"]: r["mean"] for r in json.load(open(f))["results"]}
                      for f in sys.argv[1:4])
status = int(sys.argv[4])
print("| run | this build | other build | this / other |")
print("|---|---:|---:|---:|")
def row(name, runs, key):
    this, other = runs["this: " + key], runs["other: " + key]
    print(f"| {name} | {this * 1e3:.1f} ms | {other * 1e3:.1f} ms | {this / other:.2f} |")
    return this / other
by_file = row("decode by file, 100 000 captures", small, "decode")
by_file_large = row("decode by file, 10 million captures", large, "decode")
row("inspect by file, 10 million captures", large, "inspect")
row("expand by file, 10 million captures", large, "expand")
row("decode through a pipe, 100 000 captures", pipe, "pipe")
row("the same on one processor", pipe, "pipe, one processor")
piped, one = pipe["this: pipe"], pipe["this: pipe, one processor"]
print()
print(f"through a pipe this build takes {piped / one:.2f}x the time it takes on one processor; "
      f"cat | cat {pipe['cat | cat'] * 1e3:.1f} ms")
ok = by_file <= 1.05 and by_file_large <= 1.0 and piped <= one * 1.10
sys.exit(status if ok else 1)
PY
