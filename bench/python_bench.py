"""The Python module against the CLI, in one run.

  scan          radioframe.scan over a numpy array of 10^8 unpacked bits,
                against `radioframe scan --stream --from unpacked` on the same
                bits in a file (where this radioframe has it);
  decode_many   1 000 000 typical captures through one call, a list in and
                a list out, against `radioframe decode` on them as a file;
  decode loop   the same through a Python loop of radioframe.decode.

The captures are those of bench/batch.sh, made by bench/captures.sh: 22-byte
frames as framecodec e sends them, behind 0 to 40 pseudo-random lead-in
bits. Each run is timed several times and the best is kept; the ratios come
from the same run. The exit status is 1 when scan is under 100 Mbit/s or
decode_many takes more than the time of radioframe decode.

Usage: /usr/bin/python3 bench/python_bench.py [binary directory [captures]]
(with PYTHONPATH=build/default/python, as bench/python.sh sets it).
"""

import os
import pathlib
import subprocess
import sys
import tempfile
import time

import numpy

import radioframe

BIN = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build/default/bin").resolve()
CAPTURES = int(sys.argv[2]) if len(sys.argv) > 2 else 1_000_000
SCAN_BITS = 10**8


def typical_captures(path):
    script = pathlib.Path(__file__).resolve().parent / "captures.sh"
    subprocess.run(["bash", str(script), str(CAPTURES), str(BIN / "radioframe"), str(path)], check=True)
    return path.read_text().split("\n")[:-1]


def best(function, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        result = function()
        times.append(time.perf_counter() - start)
    return min(times), result


def run_cli(*args, statuses=(0,)):
    result = subprocess.run([str(BIN / "radioframe"), *args], stdout=subprocess.PIPE, check=False)
    assert result.returncode in statuses, (args, result.returncode)
    return result.stdout


def main():
    work = pathlib.Path(tempfile.mkdtemp())
    captures_file = work / "captures.txt"
    captures = typical_captures(captures_file)

    cli, cli_out = best(lambda: run_cli("decode", str(captures_file)), 7)
    many, decoded = best(lambda: radioframe.decode_many(captures), 7)
    loop, looped = best(lambda: [radioframe.decode(c) for c in captures], 3)
    assert cli_out.decode().split("\n")[:-1] == decoded == looped

    stream = numpy.frombuffer("".join(captures[:100_000]).encode(), dtype=numpy.uint8) - ord("0")
    bits = numpy.resize(stream, SCAN_BITS)
    scanned, frames = best(lambda: radioframe.scan(bits, form="unpacked"), 3)
    stream_file = work / "bits.u8"
    bits.tofile(stream_file)
    has_stream = subprocess.run([str(BIN / "radioframe"), "scan", "--help"], capture_output=True).stdout
    cli_scan = None
    if b"--stream" in has_stream:
        # Status 1: the stream ends inside a frame.
        cli_scan, rows = best(
            lambda: run_cli("scan", "--stream", "--from", "unpacked", str(stream_file), statuses=(0, 1)), 3
        )
        assert rows.count(b"\n") == len(frames)

    mbit = SCAN_BITS / scanned / 1e6
    print(f"{len(frames)} frames in {SCAN_BITS} bits; {CAPTURES} captures decoded")
    print()
    print("| run | time | rate | against the CLI |")
    print("|---|---:|---:|---:|")
    print(f"| radioframe.scan, numpy array of 10^8 unpacked bits | {scanned * 1e3:.0f} ms | {mbit:.0f} Mbit/s | "
          + (f"{scanned / cli_scan:.2f}x the time of scan --stream |" if cli_scan else "- |"))
    if cli_scan:
        print(f"| radioframe scan --stream --from unpacked, same bits | {cli_scan * 1e3:.0f} ms | "
              f"{SCAN_BITS / cli_scan / 1e6:.0f} Mbit/s | - |")
    print(f"| radioframe decode, file of {CAPTURES} captures | {cli * 1e3:.1f} ms | "
          f"{CAPTURES / cli / 1e6:.1f} M captures/s | - |")
    print(f"| radioframe.decode_many, list of {CAPTURES} | {many * 1e3:.1f} ms | "
          f"{CAPTURES / many / 1e6:.1f} M captures/s | {many / cli:.2f}x the time of radioframe decode |")
    print(f"| Python loop of radioframe.decode | {loop * 1e3:.1f} ms | "
          f"{CAPTURES / loop / 1e6:.2f} M captures/s | {loop / cli:.2f}x the time of radioframe decode |")
    for path in work.iterdir():
        path.unlink()
    work.rmdir()
    return 0 if mbit >= 100 and many <= cli else 1


if __name__ == "__main__":
    sys.exit(main())
