"""radioframe against real rtl_433.

    rtl433_test.py recording RADIOFRAME    an FSK recording through rtl_433, into scan
    rtl433_test.py round-trip RADIOFRAME   build --to rows through rtl_433 -y
    rtl433_test.py rates RADIOFRAME        recordings at 1 MHz and 2.4 MHz, as docs/rtl433.md says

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

rates: the same transmissions recorded at 1 MHz and at 2.4 MHz, at 10 and
4.8 kbit/s, go through rtl_433 with the settings of docs/rtl433.md for each rate;
every repeat sent is found, as at 250 kHz, and none without -s.

round-trip: each row of `radioframe build --to rows` holds the bits that
`radioframe build` sends; fed to `rtl_433 -y`, alone or all in one bit buffer,
it comes back with the same bits, and scan finds the frame in what rtl_433
prints.

Exit status 77 (skipped) when rtl_433, or for the recording numpy, is missing.
"""

import collections
import json
import contextlib
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77


@contextlib.contextmanager
def recordings():
    """A scratch directory, made the current one while it stands. rtl_433 reads
    a recording's sample rate and format from every part of the path it is
    given, so a random directory name such as /tmp/tmpab12_i would read as a
    format of its own ("_i"); the recordings are named to it without one."""
    before = os.getcwd()
    with tempfile.TemporaryDirectory() as work:
        os.chdir(work)
        try:
            yield work
        finally:
            os.chdir(before)


def skipped(what):
    """Status 77 (skipped) for want of `what`; 1 (failed) where RADIOFRAME_TESTS_REQUIRED is set."""
    if os.environ.get("RADIOFRAME_TESTS_REQUIRED", "") not in ("", "0"):
        print(f"{what} (RADIOFRAME_TESTS_REQUIRED is set)")
        return 1
    print(f"{what}: skipped")
    return SKIP


SEED = 16

# How a recording is taken and sent: the receiver's sample rate, the samples
# of a bit (the bit rate), and the transmitter's deviation in Hz.
Radio = collections.namedtuple("Radio", "sample_rate samples_per_bit deviation")
RADIO = Radio(250_000, 25, 40_000)  # 10 kbit/s
FLEX = "n=radioframe,m=FSK_PCM,s=100,l=100,r=2000"

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def run(argv, stdin_bytes=None):
    return subprocess.run(argv, input=stdin_bytes, capture_output=True, check=False)


def rtl_433(*args, merged=False, flex=FLEX):
    """rtl_433's standard output; `merged`: with its standard error, as `2>&1 |` reads it."""
    # -c /dev/null: no rtl_433.conf of this machine changes what it prints.
    # Options apply in order: a verbosity must come before -X to reach the decoder.
    argv = ["rtl_433", "-c", "/dev/null", *args, "-R", "0", "-X", flex]
    result = subprocess.run(argv, capture_output=not merged, check=False,
                            stdout=subprocess.PIPE if merged else None,
                            stderr=subprocess.STDOUT if merged else None)
    if result.returncode != 0:
        sys.exit(f"{' '.join(argv)} failed with status {result.returncode}:\n"
                 f"{(result.stderr or result.stdout).decode(errors='replace')}")
    if merged:
        argv = argv + ["2>&1"]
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


def synthesize(radioframe, rng, nprng, radio=RADIO):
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
        n = int(seconds * radio.sample_rate)
        tones.append(np.zeros(n))
        carrier.append(np.zeros(n))

    def send(bits, level, offset):
        # offset: the tone offset of this device's crystal, in Hz
        mark = np.frombuffer(bits.encode(), np.uint8) == ord("1")
        tone = np.repeat(np.where(mark, 1.0, -1.0), radio.samples_per_bit) + offset / radio.deviation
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
    phase = np.cumsum(2 * np.pi * radio.deviation * tone / radio.sample_rate)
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
    with recordings():
        # rtl_433 takes the sample rate and the format from the file's name.
        path = "recording_433.92M_250k.cu8"
        samples.tofile(path)
        # Each form once; verbose rtl_433 with its standard error, where it
        # echoes each bit buffer once or twice: still each repeat once.
        runs = [
            (("-F", "json"), False),
            (("-F", "kv"), False),
            (("-F", "csv"), False),
            (("-vv", "-F", "json"), True),
            (("-vv",), True),
            (("-vvv", "-F", "json"), True),
            (("-A",), True),
        ]
        for options, merged in runs:
            form = " ".join(options)
            argv, output = rtl_433("-r", path, *options, merged=merged)
            frames, status, stderr = scan(radioframe, output)
            print(f"$ {' '.join(argv)} | {radioframe} scan --from rtl433 --json")
            print(f"  {len(frames)} frames found, {len(expected)} sent, status {status}")
            matched = len(frames) == len(expected) and all(map(same_frame, frames, expected))
            if not check(matched, f"{form}: the frames found are not the frames sent"):
                print("rtl_433 printed:\n" + output.decode(errors="replace"))
                print("scan printed on standard error:\n" + stderr)
                for n in range(max(len(frames), len(expected))):
                    got = brief(frames[n]) if n < len(frames) else None
                    want = expected[n] if n < len(expected) else None
                    mark = "  " if got and want and same_frame(frames[n], want) else "!!"
                    print(f"{mark} sent  {want}\n   found {got}")
            # some repeats fail their check, so scan's status is 1
            check(status == 1, f"{form}: scan's status is {status}, not 1")
            check(stderr == "", f"{form}: scan wrote to standard error: {stderr}")
            if form == "-F json":
                lines = {frame.get("line") for frame in frames}
                check(len(lines) > 1 and all("row" in frame for frame in frames),
                      "-F json: the frames do not name rtl_433's lines and rows")
        check_levels(radioframe, path)
    return 0


LEVELS = ("time", "mod", "freq", "freq1", "freq2", "rssi", "snr", "noise")


def check_levels(radioframe, path):
    """With -M level and -M time, each frame carries what rtl_433 printed with its row."""
    for form in ("json", "csv"):
        argv, output = rtl_433("-r", path, "-M", "level", "-M", "time:usec", "-F", form)
        frames, status, stderr = scan(radioframe, output)
        lines = output.decode().split("\n")
        if form == "json":
            printed = {n + 1: json.loads(line) for n, line in enumerate(lines) if line.startswith("{")}
        else:
            header = lines[0].split(",")
            printed = {}
            for n, line in enumerate(lines[1:], start=2):
                if line:
                    event = dict(zip(header, line.split(",")))
                    # a CSV cell that is a number is one in JSON; an empty one is not printed
                    printed[n] = {k: (float(v) if re.fullmatch(r"-?[0-9.]+", v) else v)
                                  for k, v in event.items() if v}
        print(f"$ {' '.join(argv)} | {radioframe} scan --from rtl433 --json")
        print(f"  {len(frames)} frames, levels of the first: "
              f"{ {k: frames[0].get(k) for k in LEVELS} if frames else None}")
        check(len(frames) > 20, f"-M level -F {form}: {len(frames)} frames found")
        for frame in frames:
            event = printed.get(frame.get("line"), {})
            want = {k: event[k] for k in LEVELS if k in event}
            got = {k: frame[k] for k in LEVELS if k in frame}
            if not check(len(want) >= 6 and got == want,
                         f"-M level -F {form}: line {frame.get('line')} carries {got}, "
                         f"rtl_433 printed {want}"):
                break


# --- other sample rates -----------------------------------------------------------

# The settings of docs/rtl433.md for each rate: rtl_433's -s is the recording's rate
# (a file name without it is taken for 250 kHz), and the flex decoder's
# short and long widths are the bit time in microseconds, whatever the rate.
RATES = [
    # (what, how it is recorded, rtl_433's options, the flex decoder)
    ("1 MHz, 10 kbit/s", Radio(1_000_000, 100, 40_000), ("-s", "1M"), FLEX),
    ("1 MHz, 4.8 kbit/s", Radio(1_000_000, 208, 40_000), ("-s", "1M"),
     "n=radioframe,m=FSK_PCM,s=208,l=208,r=4200"),
    # At 2.4 MHz rtl_433 tells the tones apart from +-60 kHz of deviation on.
    ("2.4 MHz, 10 kbit/s", Radio(2_400_000, 240, 60_000), ("-s", "2.4M"), FLEX),
]


def test_rates(radioframe):
    try:
        import numpy as np
    except ImportError:
        return skipped("numpy is missing (python3-numpy)")
    with recordings():
        for what, radio, options, flex in RATES:
            samples, expected = synthesize(radioframe, random.Random(SEED),
                                           np.random.default_rng(SEED), radio)
            path = "capture.cu8"
            samples.tofile(path)
            for given in (options, ()):
                argv, output = rtl_433("-r", path, *given, "-F", "json", flex=flex)
                frames, status, stderr = scan(radioframe, output)
                print(f"{what}: $ {' '.join(argv)} | {radioframe} scan --from rtl433 --json")
                print(f"  {len(frames)} frames found, {len(expected)} sent")
                if given:
                    check(len(frames) == len(expected) and all(map(same_frame, frames, expected)),
                          f"{what}: the frames found are not the frames sent")
                else:
                    check(frames == [], f"{what}: without {' '.join(options)} rtl_433 found "
                                        f"{len(frames)} frames")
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

    # rtl_433 stopped while it wrote its JSON line, inside the third row:
    # the two rows before are read (each with the empty row that rtl_433
    # puts behind a "/"), and the line is reported as cut.
    argv, output = rtl_433("-y", "/".join(rows), "-F", "json")
    line = next(line for line in output.decode().splitlines() if line.startswith("{"))
    cut = line[: line.index(rows[2][rows[2].index("}") + 1:][:20])]
    frames, status, stderr = scan(radioframe, cut.encode())
    check(status == 1 and [f["payload"] for f in frames] == [b[2:] for b in bodies[:2]]
          and stderr == f"radioframe: -:1:{len(cut) + 1}: rtl_433's JSON line is cut short here, "
                        "after 4 whole rows\n",
          f"{' '.join(argv)} cut after {len(cut)} characters: scan gave status {status}, "
          f"{[brief(f) for f in frames]}, {stderr!r}")

    for form in ("json", "kv", "csv"):
        argv, output = rtl_433("-y", "/".join(rows), "-F", form)
        if form == "json":
            check(read_back(argv, output) == row_bits, f"{' '.join(argv)}: not the same rows")
        frames, status, stderr = scan(radioframe, output)
        check(status == 0 and [(f["payload"], f["valid"]) for f in frames] == [(b[2:], True) for b in bodies],
              f"{' '.join(argv)}: scan gave status {status}, {[brief(f) for f in frames]}, {stderr};"
              f" rtl_433 printed {output.decode(errors='replace')}")
    return 0


def main():
    tests = {"recording": test_recording, "round-trip": test_round_trip, "rates": test_rates}
    if len(sys.argv) != 3 or sys.argv[1] not in tests:
        sys.exit(__doc__)
    if shutil.which("rtl_433") is None:
        return skipped("rtl_433 is missing (Debian package rtl-433)")
    status = tests[sys.argv[1]](sys.argv[2])
    for failure in failures:
        print(f"FAILED: {failure}")
    return 1 if failures else status


if __name__ == "__main__":
    sys.exit(main())
