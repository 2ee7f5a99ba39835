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
# character. The exit status is 1 when radioframe decode is less than 500
# times faster than the loop, more than 3 times slower than cat, or over 20
# instructions per character.
#
# Usage: bench/batch.sh [binary directory]   (default: build/default/bin)
# Needs valgrind and hyperfine (Debian packages of those names).
set -euo pipefail
cd "$(dirname "$0")/.."

bin=$(realpath "${1:-build/default/bin}")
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

valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" \
    "$bin/radioframe" decode "$file" >/dev/null 2>"$work/callgrind.log"
instructions=$(awk '/^summary:/ { print $2 }' "$work/callgrind.out")

python3 - "$work/times.json" "$work/loop.json" "$captures" "$subset" "$instructions" "$chars" \
    "$work/stat.before" "$work/stat.after" <<'PY'
import json, sys
times, loop, captures, subset, instructions, chars, before, after = sys.argv[1:]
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
      f"{per_char:.2f} per character (budget 20)")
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
ok = scaled / radioframe >= 500 and radioframe / cat <= 3 and per_char <= 20
sys.exit(0 if ok else 1)
PY
