#!/usr/bin/env bash
# scan.sh -- radioframe scan on a file of captures and on a long bit stream,
# each against cat of the same input in the same hyperfine run.
#
#   captures   the 100 000 typical captures of bench/captures.sh, one per line:
#              radioframe scan FILE, radioframe inspect FILE (today's sync
#              search, one frame a record) and cat FILE
#   stream     10^8 bits as a demodulator writes them, one byte a bit (0 or
#              1): those frames again, each behind 200 to 2 000 pseudo-random
#              bits: radioframe scan --stream --from unpacked FILE and cat FILE,
#              once into a pipe and once into a regular file
#   dense      the captures back to back, each behind pseudo-random bits up
#              to a frame every 377 bits, as bit text and as unpacked bytes:
#              radioframe scan --stream, counted only
#
# First it checks that scan finds every frame of each input and that each
# passes its check; then callgrind counts the instructions of each radioframe
# run per input character (a character is a bit in both inputs, plus the line
# ends of the captures), on one thread (the first processor this script may
# use, so that it can be kept off others' processors with taskset), so that
# the counts are the same from run to run. Each count is printed next to its budget and its
# goal: the budget is this build's figure where the goal is not met yet,
# which a change may lower and must not raise, and the goal where it is. The
# exit status is 1 when a check fails, when scan costs more than 3 times what
# inspect costs on the captures, or when a count is over its budget.
#
# Usage: bench/scan.sh [binary directory]   (default: build/default/bin)
# Installs the Debian packages valgrind and hyperfine when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."

bin=$(realpath "${1:-build/default/bin}")
[ -x "$bin/radioframe" ] || {
    echo "scan.sh: $bin/radioframe is missing; build first (cmake --workflow --preset default)"
    exit 1
}
source .ci/need_packages.sh
need_packages valgrind hyperfine

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
captures=100000
stream_bits=100000000

bench/captures.sh "$captures" "$bin/radioframe" "$work/captures.txt"
one=$(python3 -c 'import os; print(min(os.sched_getaffinity(0)))')
frames=$(python3 - "$work/captures.txt" "$work/stream.u8" "$stream_bits" <<'PY'
import random, sys
captures, out, total = sys.argv[1], sys.argv[2], int(sys.argv[3])
rng = random.Random(433)
low_bit = bytes(b & 1 for b in range(256))
to_unpacked = bytes.maketrans(b"01", b"\0\1")
pieces, size, frames = [], 0, 0
for line in open(captures, "rb"):
    junk = rng.randbytes(rng.randrange(200, 2001)).translate(low_bit)
    frame = line.rstrip(b"\n").translate(to_unpacked)
    if size + len(junk) + len(frame) > total:
        break
    pieces += (junk, frame)
    size += len(junk) + len(frame)
    frames += 1
pieces.append(rng.randbytes(total - size).translate(low_bit))
open(out, "wb").write(b"".join(pieces))
print(frames)
PY
)
python3 - "$work/captures.txt" "$work/dense" <<'PY'
import random, sys
captures, out = sys.argv[1:]
rng = random.Random(377)
to_bit_text = bytes(0x30 | b & 1 for b in range(256))
pieces = []
for line in open(captures, "rb"):
    frame = line.rstrip(b"\n")
    pieces += (rng.randbytes(max(377 - len(frame), 0)).translate(to_bit_text), frame)
text = b"".join(pieces)
open(out + ".txt", "wb").write(text)
open(out + ".u8", "wb").write(text.translate(bytes.maketrans(b"01", b"\0\1")))
PY
capture_chars=$(wc -c <"$work/captures.txt")
echo "captures: $captures lines, $capture_chars bytes; stream: $stream_bits bits, $frames frames"

# scan finds each frame of each input once, and each passes its check.
found() { grep -c '"valid":true' || true; }
"$bin/radioframe" scan --json "$work/captures.txt" | found >"$work/found"
[ "$(cat "$work/found")" -eq "$captures" ] ||
    { echo "scan.sh: scan found $(cat "$work/found") good frames in $captures captures"; exit 1; }
"$bin/radioframe" scan --json --stream --from unpacked "$work/stream.u8" | found >"$work/found"
[ "$(cat "$work/found")" -eq "$frames" ] ||
    { echo "scan.sh: scan found $(cat "$work/found") good frames in a stream of $frames"; exit 1; }
"$bin/radioframe" scan "$work/captures.txt" >/dev/null
"$bin/radioframe" scan --stream --from unpacked "$work/stream.u8" >/dev/null

hyperfine --warmup 3 --runs 30 --export-json "$work/captures.json" -N \
    --command-name "radioframe scan" "$bin/radioframe scan $work/captures.txt" \
    --command-name "radioframe inspect" "$bin/radioframe inspect $work/captures.txt" \
    --command-name "cat" "cat $work/captures.txt" >/dev/null
# The stream into a pipe, then into a regular file, which it writes in blocks alike.
for output in pipe file; do
    where=$output
    [ "$output" = file ] && where="$work/stream.out"
    hyperfine --warmup 3 --runs 20 --export-json "$work/stream_$output.json" -N \
        --output="$where" \
        --command-name "radioframe scan --stream --from unpacked" \
        "$bin/radioframe scan --stream --from unpacked $work/stream.u8" \
        --command-name "cat" "cat $work/stream.u8" >/dev/null
    rm -f "$work/stream.out"
done

count() {
    taskset -c "$one" valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" "$@" \
        >/dev/null 2>"$work/callgrind.log"
    awk '/^summary:/ { print $2 }' "$work/callgrind.out"
}
scan_records=$(count "$bin/radioframe" scan "$work/captures.txt")
inspect_records=$(count "$bin/radioframe" inspect "$work/captures.txt")
scan_stream=$(count "$bin/radioframe" scan --stream --from unpacked "$work/stream.u8")
dense_text=$(count "$bin/radioframe" scan --stream "$work/dense.txt")
dense_unpacked=$(count "$bin/radioframe" scan --stream --from unpacked "$work/dense.u8")
dense_bits=$(wc -c <"$work/dense.u8")

python3 - "$work/captures.json" "$work/stream_pipe.json" "$work/stream_file.json" \
    "$capture_chars" "$stream_bits" "$scan_records" "$inspect_records" "$scan_stream" \
    "$dense_bits" "$dense_text" "$dense_unpacked" <<'PY'
import json, sys
captures, into_pipe, into_file, capture_chars, stream_bits, *counts = sys.argv[1:]
capture_chars, stream_bits = int(capture_chars), int(stream_bits)
scan_records, inspect_records, scan_stream, dense_bits, dense_text, dense_unpacked = map(
    int, counts)
# Instructions a character: (budget, goal).
SCAN_RECORDS = (23.4, 12)
INSPECT_RECORDS = (14.8, 10)
SCAN_STREAM = (6, 6)
DENSE_TEXT = (10.5, 9)
DENSE_UNPACKED = (9.5, 6)
records = json.load(open(captures))["results"]
record_cat = records[-1]["mean"]
rows = [
    (f"radioframe scan, {capture_chars / 1e6:.1f} MB of captures", records[0]["mean"], record_cat,
     scan_records / capture_chars, SCAN_RECORDS),
    ("radioframe inspect, the same captures", records[1]["mean"], record_cat,
     inspect_records / capture_chars, INSPECT_RECORDS),
    ("cat, the same captures", record_cat, record_cat, None, None),
]
for output, path in (("a pipe", into_pipe), ("a file", into_file)):
    streams = json.load(open(path))["results"]
    stream_cat = streams[-1]["mean"]
    rows += [
        (f"radioframe scan --stream --from unpacked, {stream_bits / 1e6:.0f} M bits, into {output}",
         streams[0]["mean"], stream_cat, scan_stream / stream_bits, SCAN_STREAM),
        (f"cat, the same stream, into {output}", stream_cat, stream_cat, None, None),
    ]
rows += [
    (f"radioframe scan --stream, bit text, a frame every 377 bits, {dense_bits / 1e6:.1f} M bits",
     None, None, dense_text / dense_bits, DENSE_TEXT),
    ("radioframe scan --stream --from unpacked, the same bits", None, None,
     dense_unpacked / dense_bits, DENSE_UNPACKED),
]
print("| run | mean | against cat | instructions per character | budget | goal |")
print("|---|---:|---:|---:|---:|---:|")
over = []
for name, mean, cat, per_char, limits in rows:
    per = "-" if per_char is None else f"{per_char:.2f}"
    budget, goal = ("-", "-") if limits is None else limits
    timed = ("-", "-") if mean is None else (f"{mean * 1e3:.1f} ms", f"{mean / cat:.2f}x")
    print(f"| {name} | {timed[0]} | {timed[1]} | {per} | {budget} | {goal} |")
    if limits is not None and per_char > budget:
        over.append(f"{name}: {per_char:.2f} instructions a character, over the budget of {budget}")
for line in dict.fromkeys(over):
    print(f"scan.sh: {line}")
# The limits: on the captures, scan costs at most 3 times what inspect costs a
# character; every count keeps to its budget.
ok = scan_records <= 3 * inspect_records and not over
sys.exit(0 if ok else 1)
PY
