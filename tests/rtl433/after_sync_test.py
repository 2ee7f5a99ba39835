"""radioframe scan --after-sync against real rtl_433 told the sync word.

    after_sync_test.py RADIOFRAME

rtl_433's flex decoder, given the sync word as its preamble
(`preamble={32}e9cae9ca`), drops the bits up to and including it and prints
the rows behind it: each starts at a frame's length byte. Two sources:

- the rows of `radioframe build --to rows`, fed to `rtl_433 -y`;
- a .cu8 I/Q recording synthesized as an RTL-SDR takes it (8-bit I/Q at
  250 kHz, FSK at 10 kbit/s, +-40 kHz deviation, noise, a carrier offset per
  device), read with `rtl_433 -r`: frames sent one per burst, one hit by
  interference, and two repeats in one burst, the second behind a short gap.

`radioframe scan --from rtl433 --after-sync --json` must find every frame
sent, in order, with its verdict and payload, the first of each row at offset
0; without --after-sync it finds none of the first frames. Exit status 77
(skipped) when rtl_433, or numpy for the recording, is missing.
"""

import json
import os
import random
import shutil
import subprocess
import sys

# The one rule for a missing tool, shared with the recording's test.
from rtl433_test import SKIP, recordings, skipped



SEED = 21
SAMPLE_RATE = 250_000
SAMPLES_PER_BIT = 25  # 10 kbit/s
DEVIATION = 40_000
FLEX = "n=rf,m=FSK_PCM,s=100,l=100,r=2000,preamble={32}e9cae9ca"

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def run(argv, stdin_bytes=None):
    return subprocess.run(argv, input=stdin_bytes, capture_output=True, check=False)


def rtl_433(*args):
    # -c /dev/null: no rtl_433.conf of this machine changes what it prints.
    argv = ["rtl_433", "-c", "/dev/null", *args, "-R", "0", "-X", FLEX, "-F", "json"]
    result = run(argv)
    if result.returncode != 0:
        sys.exit(f"{' '.join(argv)} failed with status {result.returncode}:\n"
                 f"{result.stderr.decode(errors='replace')}")
    return argv, result.stdout


def scan(radioframe, output, *options):
    result = run([radioframe, "scan", "--from", "rtl433", "--json", *options], output)
    frames = [json.loads(line) for line in result.stdout.decode().splitlines()]
    return frames, result.returncode, result.stderr.decode(errors="replace")


def brief(frames):
    return [(f.get("row"), f["offset"], f["preamble_bits"], f["payload"], f["valid"]) for f in frames]


def test_rows(radioframe, rng):
    bodies = [f"{size:02x}" + bytes(rng.randrange(256) for _ in range(size)).hex()
              for size in (1, 11, 64, 255)]
    rows = run([radioframe, "build", "--to", "rows", *bodies]).stdout.decode().split()
    for body, row in zip(bodies, rows):
        argv, output = rtl_433("-y", row)
        frames, status, stderr = scan(radioframe, output, "--after-sync")
        check(status == 0 and brief(frames) == [(1, 0, 0, body[2:], True)],
              f"{' '.join(argv)} | scan --after-sync: status {status}, {brief(frames)}, {stderr}")
        frames, status, _ = scan(radioframe, output)
        check(status == 1 and frames == [],
              f"{' '.join(argv)} | scan: found {brief(frames)} in rows that start behind the sync word")


def synthesize(radioframe, rng, nprng):
    """The recording's samples and (payload, valid) of each frame sent, in order
    (no payload for one that interference hit)."""
    import numpy as np

    # (payload bytes, the repeats in one burst, a payload bit flipped in the first)
    bursts = [(11, 1, False), (24, 1, True), (5, 2, False), (48, 1, False)]
    tones, carrier, sent = [], [], []

    def silence(seconds):
        n = int(seconds * SAMPLE_RATE)
        tones.append(np.zeros(n))
        carrier.append(np.zeros(n))

    silence(0.02)
    for size, repeats, interfered in bursts:
        body = f"{size:02x}" + bytes(rng.randrange(256) for _ in range(size)).hex()
        bits = run([radioframe, "build", body]).stdout.decode().strip()
        frame = bits
        if interfered:
            at = 72 + rng.randrange(8 * size)
            frame = bits[:at] + "10"[int(bits[at])] + bits[at + 1:]
        burst = frame + "0" * 12 + (bits + "0" * 12) * (repeats - 1)
        # An interfered frame's payload comes back changed: only its verdict is known.
        sent += [(None if interfered else body[2:], not interfered)]
        sent += [(body[2:], True)] * (repeats - 1)
        mark = np.frombuffer(burst.encode(), np.uint8) == ord("1")
        offset = rng.uniform(-8_000, 8_000)
        tone = np.repeat(np.where(mark, 1.0, -1.0), SAMPLES_PER_BIT) + offset / DEVIATION
        tones.append(tone)
        carrier.append(np.full(len(tone), rng.uniform(0.4, 0.85)))
        silence(rng.uniform(0.02, 0.04))

    tone = np.concatenate(tones)
    amplitude = np.concatenate(carrier) * 127.0
    phase = np.cumsum(2 * np.pi * DEVIATION * tone / SAMPLE_RATE)
    i = amplitude * np.cos(phase) + nprng.normal(0, 8.0, len(tone))
    q = amplitude * np.sin(phase) + nprng.normal(0, 8.0, len(tone))
    iq = np.empty(2 * len(tone))
    iq[0::2], iq[1::2] = i + 127.5, q + 127.5
    return np.clip(np.round(iq), 0, 255).astype(np.uint8), sent


def test_recording(radioframe, rng):
    try:
        import numpy as np
    except ImportError:
        return skipped("numpy is missing (python3-numpy)")
    samples, sent = synthesize(radioframe, rng, np.random.default_rng(SEED))
    with recordings():
        # rtl_433 takes the sample rate and the format from the file's name.
        path = "after_sync_433.92M_250k.cu8"
        samples.tofile(path)
        argv, output = rtl_433("-r", path)
    frames, status, stderr = scan(radioframe, output, "--after-sync")
    print(f"$ {' '.join(argv)} | {radioframe} scan --from rtl433 --after-sync --json")
    print(f"  {len(frames)} frames found, {len(sent)} sent, status {status}")
    found = [(f["payload"] if f["valid"] else None, f["valid"]) for f in frames]
    if not check(found == sent and stderr == "", f"the frames found are not the frames sent: {found}"):
        print("rtl_433 printed:\n" + output.decode(errors="replace"))
    # Each burst's row starts at its first frame's length byte; a repeat in
    # the same row is found behind it by its sync word.
    check([f["offset"] == 0 for f in frames] == [True, True, True, False, True],
          f"offsets {[f['offset'] for f in frames]}")
    check(status == 1, f"one frame fails its check, yet scan's status is {status}")
    plain, _, _ = scan(radioframe, output)
    check(len(plain) == 1, f"without --after-sync scan found {len(plain)} frames, not the one repeat")
    return 0


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    if shutil.which("rtl_433") is None:
        return skipped("rtl_433 is missing (Debian package rtl-433)")
    rng = random.Random(SEED)
    test_rows(sys.argv[1], rng)
    status = test_recording(sys.argv[1], rng)
    for failure in failures:
        print(f"FAILED: {failure}")
    return 1 if failures else status


if __name__ == "__main__":
    sys.exit(main())
