"""radioframe guess against real rtl_433: a device's format found from a recording.

    guess_test.py RADIOFRAME

For two named transceiver formats and one random format of this test's own
(a random sync word, CRC polynomial, init and final XOR, a length byte
behind a header byte counting the check too, the check from that length
byte on), frames made by `radioframe build --format` of several payload
lengths go on air in a .cu8 I/Q recording synthesized as an RTL-SDR takes
it (the synthesizer of format_test.py: 8-bit I/Q at 250 kHz, FSK at 10
kbit/s, noise, a carrier offset per burst). rtl_433's flex decoder, told
nothing of the format, demodulates it (`rtl_433 -r FILE -X ...`) and prints
each burst's bits. `radioframe guess --from rtl433` must find one format
from that output alone (status 0), and `radioframe scan --from rtl433
--format LINE`, LINE its first line, must then find every frame sent,
valid, with its payload. Exit status 77 (skipped) when rtl_433 or numpy is
missing.
"""

import json
import os
import random
import shutil
import subprocess
import sys

# The one rule for a missing tool and the recording's synthesizer, shared
# with the format test.
from format_test import recording, rtl_433
from rtl433_test import recordings, skipped

SEED = 25
FLEX = "n=rf,m=FSK_PCM,s=100,l=100,r=2000"
SIZES = (5, 5, 9, 14, 14, 20, 27, 9)

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def run(argv, stdin_bytes=None):
    return subprocess.run(argv, input=stdin_bytes, capture_output=True, check=False)


def random_format(rng):
    """A format no catalogue names, and how its bodies start: a header byte,
    then the length byte counting the payload and the check."""
    sync = rng.getrandbits(24) | 0x300000  # two equal bits break the preamble
    poly = rng.getrandbits(16) | 1
    text = (f"sync={{24}}{sync:06x},length=byte+check,length-at=1,whitening=none,"
            f"check=16:{poly:04x}:{rng.getrandbits(16):04x}:{rng.getrandbits(16):04x},"
            f"check-from=1,scrambler=none")
    return text, 1


def bodies(rng, length_at, counts_check):
    """Bodies for build --format, and the payload each holds."""
    made = []
    for size in SIZES:
        payload = bytes(rng.randrange(256) for _ in range(size))
        front = bytes(rng.randrange(256) for _ in range(length_at))
        made.append((front + bytes([size + (2 if counts_check else 0)]) + payload, payload))
    return made


def test_format(radioframe, fmt, length_at, counts_check, rng, nprng):
    made = bodies(rng, length_at, counts_check)
    sent = [(payload.hex(), True) for _, payload in made]
    built = run([radioframe, "build", "--format", fmt, *[body.hex() for body, _ in made]])
    if not check(built.returncode == 0, f"build --format {fmt}: {built.stderr.decode()}"):
        return
    with recordings():
        # rtl_433 takes the sample rate and the format from the file's name.
        path = "guess_433.92M_250k.cu8"
        recording(built.stdout.decode().split(), rng, nprng).tofile(path)
        argv, output = rtl_433(FLEX, "-r", path)
    guessed = run([radioframe, "guess", "--from", "rtl433"], output)
    answer = guessed.stdout.decode()
    if not check(guessed.returncode == 0 and answer,
                 f"{' '.join(argv)} | radioframe guess --from rtl433 ({fmt}): status "
                 f"{guessed.returncode}\n{answer}{guessed.stderr.decode()}"):
        print("rtl_433 printed:\n" + output.decode(errors="replace"))
        return
    line = answer.splitlines()[0]
    scanned = run([radioframe, "scan", "--from", "rtl433", "--json", "--format", line], output)
    frames = [json.loads(row) for row in scanned.stdout.decode().splitlines()]
    found = [(f["payload"], f["valid"]) for f in frames]
    check(scanned.returncode == 0 and found == sent,
          f"made as {fmt}, guessed as {line}: scan found {found}, not {sent}")
    print(f"{fmt}\n  guessed: {line}\n  scan under it: {len(frames)} of {len(sent)} frames")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    if shutil.which("rtl_433") is None:
        return skipped("rtl_433 is missing (Debian package rtl-433)")
    try:
        import numpy as np
    except ImportError:
        return skipped("numpy is missing (python3-numpy)")
    nprng = np.random.default_rng(SEED)
    rng = random.Random(SEED)
    own, length_at = random_format(rng)
    for fmt, at, counts_check in [("cc1101", 0, False), ("sx1231", 0, False),
                                  (own, length_at, True)]:
        test_format(sys.argv[1], fmt, at, counts_check, rng, nprng)
    for failure in failures:
        print(f"FAILED: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
