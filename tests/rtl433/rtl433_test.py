"""radioframe against real rtl_433.

    rtl433_test.py recording RADIOFRAME    an FSK recording through rtl_433, into scan
    rtl433_test.py round-trip RADIOFRAME   build --to rows through rtl_433 -y

recording: a .cu8 I/Q recording is synthesized as an RTL-SDR would have taken
it (8-bit I/Q at 250 kHz, FSK at 10 kbit/s with a deviation of +-40 kHz,
noise, a carrier offset per device), holding frames made by `radioframe
build`, sent as devices send them: 2 or 3 repeats a transmission, trailing
bits behind each, gaps, one repeat hit by interference and one transmission
cut off. rtl_433 demodulates it with a flex decoder; its output, as JSON and as
its text output, is piped into `radioframe scan --from rtl433 --json`, which
must find every repeat sent, once, in the order sent, with its verdict and its
payload. What each repeat should give is asked of `radioframe inspect` on the
exact bits sent.

round-trip: each row of `radioframe build --to rows` holds the bits that
`radioframe build` sends; fed to `rtl_433 -y`, alone or all in one bit buffer,
it comes back with the same bits, and scan finds the frame in what rtl_433
prints.

Exit status 77 (skipped) when rtl_433, or for the recording numpy, is missing.
"""

import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77


def skipped(what):
    """Status 77 (skipped) for want of `what`; 1 (failed) where RADIOFRAME_TESTS_REQUIRED is set."""
    if os.environ.get("RADIOFRAME_TESTS_REQUIRED", "") not in ("", "0"):
        print(f"{what} (RADIOFRAME_TESTS_REQUIRED is set)")
        return 1
    print(f"{what}: skipped")
    return SKIP


SEED = 16

SAMPLE_RATE = 250_000
SAMPLES_PER_BIT = 25  # 10 kbit/s
DEVIATION = 40_000
FLEX = "n=radioframe,m=FSK_PCM,s=100,l=100,r=2000"

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def run(argv, stdin_bytes=None):
    return subprocess.run(argv, input=stdin_bytes, capture_output=True, check=False)


def rtl_433(*args):
    # -c /dev/null: no rtl_433.conf of this machine changes what it prints.
    argv = ["rtl_433", "-c", "/dev/null", *args, "-R", "0", "-X", FLEX]
    result = run(argv)
    if result.returncode != 0:
        sys.exit(f"{' '.join(argv)} failed with status {result.returncode}:\n"
                 f"{result.stderr.decode(errors='replace')}")
    return argv, result.stdout


def scan(radioframe, rtl_output):
    """The frames scan finds in rtl_433's output, and its exit status."""
    result = run([radioframe, "scan", "--from", "rtl433", "--json"], rtl_output)
    frames = []
    for line in result.stdout.decode().splitlines():
        try:
            frames.append(json.loads(line))
        except json.JSONDecodeError:
            check(False, f"scan printed a line that is not JSON: {line!r}")
    return frames, result.returncode, result.stderr.decode(errors="replace")


def build_bits(radioframe, bodies):
    result = run([radioframe, "build", *bodies])
    assert result.returncode == 0, result.stderr
    lines = result.stdout.decode().split("\n")[:-1]
    assert len(lines) == len(bodies)
    return lines


def inspect(radioframe, bit_rows):
    """What radioframe inspect says of each bit row: the verdict each should get."""
    result = run([radioframe, "inspect", "--json", "-"], "".join(b + "\n" for b in bit_rows).encode())
    rows = [json.loads(line) for line in result.stdout.decode().splitlines()]
    assert len(rows) == len(bit_rows), result.stderr
    return rows


def rows_bits(length, data):
    """The first `length` bits of a row's hex."""
    bits = "".join(f"{int(digit, 16):04b}" for digit in data)
    return bits[:length] if len(bits) >= length else None


# --- the recording ------------------------------------------------------------

# How a device sends the repeats of one transmission:
#   apart     the carrier off between repeats: one rtl_433 event each
#   held      the carrier kept on a space tone for about 1 ms, shorter than
#             the reset gap: the repeats reach rtl_433 as one package
#   paused    the carrier kept on a space tone for 3 ms, longer than the reset
#             gap: rtl_433 ends the package and starts a new one
# One repeat may be hit by interference (one bit flipped) and one transmission
# may be cut off half-way through its last repeat.
TRANSMISSIONS = [
    # (payload bytes, repeats, how, interfered repeat, cut off)
    (11, 3, "apart", None, False),
    (1, 2, "held", None, False),
    (24, 3, "paused", None, False),
    (11, 3, "held", 1, False),
    (48, 2, "apart", None, False),
    (5, 3, "paused", 2, False),
    (16, 2, "apart", None, True),
    (32, 3, "held", None, False),
    (11, 2, "apart", 0, False),
]


def synthesize(radioframe, rng, nprng):
    """The recording's samples and, in the order sent, what each repeat sent should give."""
    import numpy as np

    bodies = []
    for size, *_ in TRANSMISSIONS:
        bodies.append(f"{size:02x}" + bytes(rng.randrange(256) for _ in range(size)).hex())
    built = build_bits(radioframe, bodies)

    # The recording in pieces, per sample: the tone (+1 mark, -1 space, plus
    # the device's offset) and the carrier's level (0 while it is off).
    tones, carrier = [], []

    def silence(seconds):
        n = int(seconds * SAMPLE_RATE)
        tones.append(np.zeros(n))
        carrier.append(np.zeros(n))

    def send(bits, level, offset):
        # offset: the tone offset of this device's crystal, in Hz
        mark = np.frombuffer(bits.encode(), np.uint8) == ord("1")
        tone = np.repeat(np.where(mark, 1.0, -1.0), SAMPLES_PER_BIT) + offset / DEVIATION
        tones.append(tone)
        carrier.append(np.full(len(tone), level))

    sent_bits, cut = [], []
    silence(0.02)
    for (size, repeats, how, interfered, cut_off), body, bits in zip(TRANSMISSIONS, bodies, built):
        level = rng.uniform(0.35, 0.85)
        offset = rng.uniform(-8_000, 8_000)
        burst = ""
        for repeat in range(repeats):
            frame = bits
            if repeat == interfered:
                # a bit of the payload, behind the length byte
                at = 72 + rng.randrange(size * 8)
                frame = frame[:at] + "10"[int(frame[at])] + frame[at + 1:]
            last = repeat == repeats - 1
            if last and cut_off:
                frame = frame[: len(frame) // 2]
            sent_bits.append(frame)
            cut.append(last and cut_off)
            trailing = "" if last and cut_off else "".join(rng.choice("01") for _ in range(rng.randrange(13)))
            burst += frame + trailing
            if last:
                break
            if how == "apart":
                send(burst, level, offset)
                burst = ""
                silence(rng.uniform(0.003, 0.012))
            else:
                burst += "0" * (rng.randrange(8, 14) if how == "held" else 30)
        send(burst, level, offset)
        silence(rng.uniform(0.02, 0.06))

    tone = np.concatenate(tones)
    amplitude = np.concatenate(carrier) * 127.0
    phase = np.cumsum(2 * np.pi * DEVIATION * tone / SAMPLE_RATE)
    noise = 8.0  # each of I and Q; the weakest device stands 12 dB above it
    i = amplitude * np.cos(phase) + nprng.normal(0, noise, len(tone))
    q = amplitude * np.sin(phase) + nprng.normal(0, noise, len(tone))
    iq = np.empty(2 * len(tone))
    iq[0::2], iq[1::2] = i + 127.5, q + 127.5
    samples = np.clip(np.round(iq), 0, 255).astype(np.uint8)

    expected = []
    verdicts = inspect(radioframe, sent_bits)
    body_of = [body for body, (_, repeats, *_) in zip(bodies, TRANSMISSIONS) for _ in range(repeats)]
    for body, verdict, was_cut in zip(body_of, verdicts, cut):
        if was_cut:
            expected.append({"length_byte": int(body[:2], 16), "payload": body[2:],
                             "valid": False, "truncated": True})
            continue
        expected.append({"length_byte": verdict["length_byte"], "payload": verdict["payload"],
                         "valid": verdict["valid"], "truncated": False})
        # a repeat passes its check exactly when no interference changed its payload
        assert (verdict["payload"] == body[2:]) == verdict["valid"], (body, verdict)
    return samples, expected


def same_frame(found, expected):
    if found.get("truncated") is not expected["truncated"] or found.get("valid") is not expected["valid"]:
        return False
    if found.get("length_byte") != expected["length_byte"]:
        return False
    if expected["truncated"]:
        # what was received of the payload, and nothing else
        return expected["payload"].startswith(found.get("payload") or "")
    return found.get("payload") == expected["payload"]


def brief(frame):
    keys = ("line", "row", "offset", "length_byte", "payload", "valid", "truncated")
    return {k: frame[k] for k in keys if k in frame}


def test_recording(radioframe):
    try:
        import numpy as np
    except ImportError:
        return skipped("numpy is missing (python3-numpy)")

    rng = random.Random(SEED)
    samples, expected = synthesize(radioframe, rng, np.random.default_rng(SEED))
    with tempfile.TemporaryDirectory() as work:
        # rtl_433 takes the sample rate and the format from the file's name.
        path = os.path.join(work, "recording_433.92M_250k.cu8")
        samples.tofile(path)
        for form in ("json", "kv"):
            argv, output = rtl_433("-r", path, "-F", form)
            frames, status, stderr = scan(radioframe, output)
            print(f"$ {' '.join(argv)} | {radioframe} scan --from rtl433 --json")
            print(f"  {len(frames)} frames found, {len(expected)} sent, status {status}")
            matched = len(frames) == len(expected) and all(map(same_frame, frames, expected))
            if not check(matched, f"-F {form}: the frames found are not the frames sent"):
                print("rtl_433 printed:\n" + output.decode(errors="replace"))
                print("scan printed on standard error:\n" + stderr)
                for n in range(max(len(frames), len(expected))):
                    got = brief(frames[n]) if n < len(frames) else None
                    want = expected[n] if n < len(expected) else None
                    mark = "  " if got and want and same_frame(frames[n], want) else "!!"
                    print(f"{mark} sent  {want}\n   found {got}")
            # some repeats fail their check, so scan's status is 1
            check(status == 1, f"-F {form}: scan's status is {status}, not 1")
            check(stderr == "", f"-F {form}: scan wrote to standard error: {stderr}")
            if form == "json":
                lines = {frame.get("line") for frame in frames}
                check(len(lines) > 1 and all("row" in frame for frame in frames),
                      "-F json: the frames do not name rtl_433's lines and rows")
    return 0


# --- the round trip -----------------------------------------------------------

# Frames from the smallest to the largest length byte.
ROUND_TRIP_SIZES = [1, 11, 64, 255]


def test_round_trip(radioframe):
    rng = random.Random(SEED)
    bodies = [f"{size:02x}" + bytes(rng.randrange(256) for _ in range(size)).hex()
              for size in ROUND_TRIP_SIZES]
    bits = build_bits(radioframe, bodies)
    result = run([radioframe, "build", "--to", "rows", *bodies])
    check(result.returncode == 0 and result.stderr == b"",
          f"build --to rows: status {result.returncode}, {result.stderr!r}")
    rows = result.stdout.decode().split("\n")[:-1]
    if not check(len(rows) == len(bodies), f"build --to rows printed {len(rows)} rows for {len(bodies)} frames"):
        return 0

    # Each row is the bits build sends, up to the frame's last whole byte at least.
    row_bits = []
    for size, sent, row in zip(ROUND_TRIP_SIZES, bits, rows):
        count_and_hex = re.fullmatch(r"\{(\d+)\}([0-9a-f]+)", row)
        own = count_and_hex and rows_bits(int(count_and_hex[1]), count_and_hex[2])
        row_bits.append(own)
        check(own and sent.startswith(own) and len(own) >= (size + 11) * 8,
              f"length byte {size}: build --to rows printed {row}, not the bits build sends: {sent}")

    # rtl_433 -y gives each row back with the same bits, and scan finds the
    # frame in what it prints: one row at a time, then all of them in one
    # bit buffer ("/" between the rows).
    def read_back(argv, output):
        # rtl_433 puts an empty row after each "/", and writes it in "codes"
        # as a bare {0}, which is no JSON: quoted here to read the rows.
        events = [json.loads(re.sub(r"(?<=[\[,] )(\{\d+\})(?=[,\]])", r'"\1"', line))
                  for line in output.decode().splitlines() if line.startswith("{")]
        return [rows_bits(r["len"], r["data"]) for e in events for r in e.get("rows", []) if r["len"]]

    for size, body, own, row in zip(ROUND_TRIP_SIZES, bodies, row_bits, rows):
        argv, output = rtl_433("-y", row, "-F", "json")
        back = read_back(argv, output)
        check(back == [own], f"length byte {size}: {' '.join(argv)} gave {back}, not {own}")
        frames, status, stderr = scan(radioframe, output)
        check(status == 0 and [(f["payload"], f["valid"]) for f in frames] == [(body[2:], True)],
              f"length byte {size}: scan of what rtl_433 printed gave status {status}, "
              f"{[brief(f) for f in frames]}, {stderr}")

    for form in ("json", "kv"):
        argv, output = rtl_433("-y", "/".join(rows), "-F", form)
        if form == "json":
            check(read_back(argv, output) == row_bits, f"{' '.join(argv)}: not the same rows")
        frames, status, stderr = scan(radioframe, output)
        check(status == 0 and [(f["payload"], f["valid"]) for f in frames] == [(b[2:], True) for b in bodies],
              f"{' '.join(argv)}: scan gave status {status}, {[brief(f) for f in frames]}, {stderr};"
              f" rtl_433 printed {output.decode(errors='replace')}")
    return 0


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("recording", "round-trip"):
        sys.exit(__doc__)
    if shutil.which("rtl_433") is None:
        return skipped("rtl_433 is missing (Debian package rtl-433)")
    test = test_recording if sys.argv[1] == "recording" else test_round_trip
    status = test(sys.argv[2])
    for failure in failures:
        print(f"FAILED: {failure}")
    return 1 if failures else status


if __name__ == "__main__":
    sys.exit(main())
