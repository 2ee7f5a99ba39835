"""radioframe scan --format against real rtl_433, for frames of other formats.

    format_test.py RADIOFRAME

For each named transceiver format and one of this test's own (a 24-bit sync
word, CRC-32 low byte first, the other PN9 order, a fixed length), frames
made by `radioframe build --format` go through rtl_433 two ways:

- their bit rows (`build --format F --to rows`) fed to `rtl_433 -y`, and
- a .cu8 I/Q recording synthesized as an RTL-SDR takes it (8-bit I/Q at
  250 kHz, FSK at 10 kbit/s, +-40 kHz deviation, noise, a carrier offset per
  burst), read with `rtl_433 -r`, one frame a burst,

each demodulated by rtl_433's flex decoder told the format's sync word as its
preamble, which prints the rows behind it. `radioframe scan --from rtl433
--after-sync --format F --json` must find every frame sent, valid, with its
payload; and told no preamble at all (`rtl_433` prints the whole bits),
`radioframe scan --from rtl433 --format F` finds them by their sync word.
Exit status 77 (skipped) when rtl_433, or numpy for the recording, is missing.
"""

import json
import os
import random
import shutil
import subprocess
import sys

# The one rule for a missing tool, shared with the recording's test.
from rtl433_test import SKIP, recordings, skipped

SEED = 24
SAMPLE_RATE = 250_000
SAMPLES_PER_BIT = 25  # 10 kbit/s
DEVIATION = 40_000

# (format, how its body is made: "byte", "byte+check" (2 check bytes) or a fixed size)
FORMATS = [
    ("cc1101", "byte"),
    ("cc1101-16", "byte"),
    ("sx1231", "byte"),
    ("wmbus-c", "byte+check"),
    ("rfm12-emontx", 29),
    ("sync={24}a5f00f,length=fixed:12,whitening=pn9-ccitt,check=CRC-32,check-order=low-first,"
     "scrambler=none", 12),
]

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def run(argv, stdin_bytes=None):
    return subprocess.run(argv, input=stdin_bytes, capture_output=True, check=False)


def format_keys(radioframe, name):
    text = run([radioframe, "formats", name]).stdout.decode().strip()
    return dict(pair.split("=", 1) for pair in text.split(","))


def rtl_433(flex, *args):
    # -c /dev/null: no rtl_433.conf of this machine changes what it prints.
    argv = ["rtl_433", "-c", "/dev/null", *args, "-R", "0", "-X", flex, "-F", "json"]
    result = run(argv)
    if result.returncode != 0:
        sys.exit(f"{' '.join(argv)} failed with status {result.returncode}:\n"
                 f"{result.stderr.decode(errors='replace')}")
    return argv, result.stdout


def scan(radioframe, output, fmt, *options):
    result = run([radioframe, "scan", "--from", "rtl433", "--json", "--format", fmt, *options],
                 output)
    frames = [json.loads(line) for line in result.stdout.decode().splitlines()]
    return frames, result.returncode, result.stderr.decode(errors="replace")


def bodies(rng, rule):
    """Bodies for build --format, and the payload each holds."""
    made = []
    for size in (3, 17, 40):
        if isinstance(rule, int):
            size = rule
        payload = bytes(rng.randrange(256) for _ in range(size))
        if rule == "byte":
            made.append((bytes([size]) + payload, payload))
        elif rule == "byte+check":
            made.append((bytes([size + 2]) + payload, payload))
        else:
            made.append((payload, payload))
    return made


def recording(rows_of_bits, rng, nprng):
    import numpy as np

    tones, carrier = [], []

    def silence(seconds):
        n = int(seconds * SAMPLE_RATE)
        tones.append(np.zeros(n))
        carrier.append(np.zeros(n))

    silence(0.02)
    for bits in rows_of_bits:
        burst = bits + "0" * 12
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
    return np.clip(np.round(iq), 0, 255).astype(np.uint8)


def found(frames):
    return [(f["payload"], f["valid"]) for f in frames]


def test_format(radioframe, fmt, rule, rng, nprng):
    keys = format_keys(radioframe, fmt)
    flex = f"n=rf,m=FSK_PCM,s=100,l=100,r=2000,preamble={keys['sync']}"
    made = bodies(rng, rule)
    sent = [(payload.hex(), True) for _, payload in made]
    hexes = [body.hex() for body, _ in made]
    rows = run([radioframe, "build", "--format", fmt, "--to", "rows", *hexes]).stdout.decode().split()
    for row, expected in zip(rows, sent):
        argv, output = rtl_433(flex, "-y", row)
        frames, status, stderr = scan(radioframe, output, fmt, "--after-sync")
        check(status == 0 and found(frames) == [expected] and frames[0]["offset"] == 0,
              f"{' '.join(argv)} | scan --after-sync --format {fmt}: status {status}, "
              f"{found(frames)}, {stderr}")
    if nprng is None:
        return
    bits = run([radioframe, "build", "--format", fmt, *hexes]).stdout.decode().split()
    with recordings():
        # rtl_433 takes the sample rate and the format from the file's name.
        path = "format_433.92M_250k.cu8"
        recording(bits, rng, nprng).tofile(path)
        argv, output = rtl_433(flex, "-r", path)
        frames, status, stderr = scan(radioframe, output, fmt, "--after-sync")
        if not check(status == 0 and found(frames) == sent,
                     f"{' '.join(argv)} | scan --after-sync --format {fmt}: status {status}, "
                     f"{found(frames)}, {stderr}"):
            print("rtl_433 printed:\n" + output.decode(errors="replace"))
        # Told no sync word, rtl_433 prints each burst's bits whole.
        argv, output = rtl_433("n=rf,m=FSK_PCM,s=100,l=100,r=2000", "-r", path)
        whole, status, stderr = scan(radioframe, output, fmt)
        check(status == 0 and found(whole) == sent,
              f"{' '.join(argv)} | scan --format {fmt}: status {status}, {found(whole)}, {stderr}")
    print(f"{fmt}: {len(rows)} rows through rtl_433 -y; a recording of {len(bits)} bursts: "
          f"{len(frames)} frames after the sync word, {len(whole)} in whole rows")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    if shutil.which("rtl_433") is None:
        return skipped("rtl_433 is missing (Debian package rtl-433)")
    try:
        import numpy as np
        nprng = np.random.default_rng(SEED)
    except ImportError:
        print("numpy is missing (python3-numpy): recordings skipped")
        nprng = None
    rng = random.Random(SEED)
    for fmt, rule in FORMATS:
        test_format(sys.argv[1], fmt, rule, rng, nprng)
    for failure in failures:
        print(f"FAILED: {failure}")
    if failures:
        return 1
    return skipped("numpy is missing (python3-numpy): recordings") if nprng is None else 0


if __name__ == "__main__":
    sys.exit(main())
