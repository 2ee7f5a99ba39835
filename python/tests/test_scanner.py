"""scan and Scanner: the frames of a stream, whole or in pieces of any size."""

import copy
import json
import multiprocessing
import pickle
import re
import subprocess
import sys
import threading
import time

import numpy
import pytest

import radioframe
from conftest import SOURCE_DIR, flip, printed, random_bits, random_body, run


def stream(rng, frames=40):
    """Frames behind junk and short preambles, with repeats, flipped bits and a
    truncated frame at the end; and the bodies put in (of 8 payload bytes or
    more: the payload of a shorter frame does not come back as it was)."""
    bits, bodies = [], []
    for i in range(frames):
        body = random_body(rng, shortest=8)
        sent = radioframe.build(body)[32 - rng.choice([8, 12, 32]) :]
        if i % 7 == 3:
            sent = flip(rng, sent, 1)
        else:
            bodies.append(body)
        bits += [random_bits(rng, rng.randrange(0, 60)), sent]
        if i % 9 == 0:
            bits.append(sent)
            bodies.append(body)
    bits.append(radioframe.build(random_body(rng, 30))[:300])
    return "".join(bits), bodies


def forms(bits):
    """The stream as bit text, unpacked and packed, with its settings for scan."""
    unpacked = numpy.frombuffer(bits.encode(), dtype=numpy.uint8) - ord("0")
    whole = len(bits) - len(bits) % 8
    packed = numpy.packbits(unpacked[:whole])
    return [("bits", bits, 1), ("unpacked", unpacked, 1), ("packed", packed, 8)]


def test_scan_finds_the_frames_put_in(rng):
    bits, bodies = stream(rng)
    # With a preamble minimum, a flipped bit near the sync word costs the frame.
    frames = radioframe.scan(bits, preamble_bits=8)
    valid = [f for f in frames if f.valid]
    assert [bytes([f.length_byte]) + f.payload for f in valid] == bodies
    assert frames[-1].truncated and not frames[-1].valid and frames[-1].check_received is None
    assert [f.offset for f in frames] == sorted(f.offset for f in frames)
    for f in valid:
        # The frame at its offset is what framecodec decodes behind a full preamble.
        sent = "10" * 16 + bits[f.offset : f.offset + 8 * (f.bytes - 4)]
        assert f.bits() == printed("framecodec", "d", sent)
        assert f.check_received == f.check_computed
        preamble = bits[f.offset - f.preamble_bits : f.offset]
        assert preamble.endswith("0") and "00" not in preamble and "11" not in preamble


def test_every_form_gives_the_same_frames(rng):
    bits, _ = stream(rng, 10)
    whole = len(bits) - len(bits) % 8
    expected = radioframe.scan(bits[:whole])
    for form, data, _ in forms(bits[:whole]):
        assert radioframe.scan(data, form=form) == expected, form
        assert radioframe.scan(bytes(data) if form != "bits" else data.encode(), form=form) == expected


@pytest.mark.parametrize("preamble_bits, sync_errors", [(8, 0), (0, 2), (32, 4)])
def test_scanner_over_random_chunkings_equals_scan(rng, preamble_bits, sync_errors):
    bits, _ = stream(rng, 25)
    settings = {"preamble_bits": preamble_bits, "sync_errors": sync_errors}
    for form, data, bits_per_item in forms(bits):
        expected = radioframe.scan(data, form=form, **settings)
        for sizes in ([1], [7, 1, 300], [len(data)], [rng.randrange(1, 500) for _ in range(50)]):
            scanner = radioframe.Scanner(form=form, **settings)
            found, at, k = [], 0, 0
            while at < len(data):
                size = sizes[k % len(sizes)]
                found += scanner.push(data[at : at + size])
                at, k = at + size, k + 1
            found += scanner.finish()
            assert found == expected, (form, sizes[:3])
            assert scanner.bits_seen == len(data) * bits_per_item
            assert scanner.finish() == []


def test_scan_agrees_with_radioframe_scan_json(rng, tmp_path):
    records = [stream(rng, 4)[0] for _ in range(10)]
    path = tmp_path / "records.txt"
    path.write_text("\n".join(records) + "\n")
    out, err, status = run("radioframe", "scan", "--json", str(path))
    # Status 1: some frames fail their check.
    assert (status, err) == (1, b"")
    expected = [json.loads(line) for line in out.decode().splitlines()]
    found = []
    for number, record in enumerate(records, start=1):
        for f in radioframe.scan(record):
            found.append({"file": str(path), "line": number, **f.as_dict()})
    assert found == expected


def test_frame_is_read_only_and_its_dict_has_the_json_keys(rng):
    frame = radioframe.scan(radioframe.build(random_body(rng, 11)))[0]
    with pytest.raises(AttributeError):
        frame.valid = False
    assert list(frame.as_dict()) == [
        "offset", "preamble_bits", "sync_errors", "bytes", "length_byte", "payload",
        "check_received", "check_computed", "valid", "truncated", "frame",
    ]  # fmt: skip
    assert frame.as_dict()["check_received"] == f"{frame.check_received:04x}"


@pytest.mark.parametrize(
    "settings, message",
    [
        ({"form": "ascii"}, "form is 'ascii'; it takes 'bits', 'unpacked', 'packed' or 'rtl433'"),
        ({"preamble_bits": 33}, "preamble_bits is 33; it takes 0 to 32"),
        ({"sync_errors": -1}, "sync_errors is -1; it takes 0 to 4"),
    ],
)
def test_settings_out_of_range(settings, message):
    with pytest.raises(ValueError) as raised:
        radioframe.scan("", **settings)
    assert str(raised.value) == message
    with pytest.raises(ValueError):
        radioframe.Scanner(**settings)


def test_push_after_finish_is_an_error():
    scanner = radioframe.Scanner()
    scanner.finish()
    with pytest.raises(ValueError):
        scanner.push("0101")


def test_a_numpy_array_is_read_in_place():
    bits = numpy.zeros(10**6, dtype=numpy.uint8)
    frame = radioframe.build(b"\x03abc")
    bits[5000 : 5000 + len(frame)] = numpy.frombuffer(frame.encode(), dtype=numpy.uint8) - ord("0")
    found = radioframe.scan(bits[::1], form="unpacked")
    assert [(f.offset, f.payload) for f in found] == [(5032, b"abc")]
    with pytest.raises(TypeError):
        radioframe.scan(bits[::2], form="unpacked")


def test_a_large_input_is_scanned_without_the_gil():
    # Few frames: the time goes to the search, not to making Frame objects.
    bits = numpy.random.default_rng(3).integers(0, 2, 4 * 10**7, dtype=numpy.uint8)
    ticks, stop = [], threading.Event()

    def count():
        while not stop.is_set():
            ticks.append(time.perf_counter())

    counter = threading.Thread(target=count)
    counter.start()
    try:
        start = time.perf_counter()
        radioframe.scan(bits, form="unpacked")
        end = time.perf_counter()
    finally:
        stop.set()
        counter.join()
    # Holding the GIL, the call would leave the counter no turn inside it.
    middle = [t for t in ticks if start + 0.3 * (end - start) < t < end - 0.3 * (end - start)]
    assert middle


def scan_stream(tmp_path, data, *options):
    """radioframe scan --stream --json on `data`: its frames, stderr and status."""
    path = tmp_path / "stream.txt"
    path.write_bytes(data)
    out, err, status = run("radioframe", "scan", "--stream", "--json", *options, str(path))
    frames = [json.loads(line) for line in out.decode().splitlines()]
    for f in frames:
        del f["file"], f["line"]
    return frames, err.decode(), status


def test_bit_text_with_blanks_and_line_ends_reads_as_the_stream_does(rng, tmp_path):
    bits, _ = stream(rng, 6)
    grouped = " ".join(bits[i : i + 8] for i in range(0, len(bits), 8))
    written = {
        "grouped by byte": grouped,
        "folded into lines": "\n".join(bits[i : i + 64] for i in range(0, len(bits), 64)) + "\n",
        "folded with CR LF": "\r\n".join(bits[i : i + 70] for i in range(0, len(bits), 70)),
        "tabs, VT and FF": "\t" + bits[:500] + "\v" + bits[500:900] + "\f " + bits[900:],
    }
    expected = radioframe.scan(bits)
    assert len(expected) > 5
    for name, text in written.items():
        assert radioframe.scan(text) == expected, name
        frames, err, status = scan_stream(tmp_path, text.encode())
        assert [f.as_dict() for f in expected] == frames and err == "", name
        scanner = radioframe.Scanner()
        found = [f for at in range(0, len(text), 333) for f in scanner.push(text[at : at + 333])]
        assert found + scanner.finish() == expected, name
        assert scanner.bits_seen == len(bits)


@pytest.mark.parametrize(
    "junk, at",
    [("x", 0), ("\u00e9", 40), ("2", 100), ("\x00", 7), ("\x7f", 300), ("-", -1)],
)
def test_a_character_that_is_no_bit_is_refused_with_the_streams_message(rng, tmp_path, junk, at):
    sent = radioframe.build(random_body(rng, 11))
    text = "0101 0101\n" + sent[:at] + junk + sent[at:] if at >= 0 else sent + junk
    with pytest.raises(ValueError) as raised:
        radioframe.scan(text)
    frames, err, status = scan_stream(tmp_path, text.encode())
    assert status == 1
    # radioframe: FILE:LINE:COLUMN: not a bit 'x', where Python names the line and column.
    place, message = err.rstrip("\n").rsplit(":", 3)[1:3], err.rstrip("\n").split(": ", 2)[2]
    assert str(raised.value) == f"line {place[0]}, column {place[1]}: {message}"
    # A Scanner refuses the piece and reads nothing of it: the piece put right goes on.
    scanner = radioframe.Scanner()
    with pytest.raises(ValueError) as pushed:
        scanner.push(text)
    assert str(pushed.value) == str(raised.value) and scanner.bits_seen == 0
    fixed = text.replace(junk, "")
    assert scanner.push(fixed) + scanner.finish() == radioframe.scan(fixed)


def test_the_line_of_a_refused_character_counts_from_the_streams_start():
    scanner = radioframe.Scanner()
    scanner.push("0101\n0101\n")
    with pytest.raises(ValueError, match=r"^line 4, column 3: not a bit 'x'$"):
        scanner.push("01\n01x")


def test_unpacked_bits_read_as_text_are_a_clear_error(rng):
    unpacked = forms(radioframe.build(random_body(rng, 11)))[1][1]
    for data in (unpacked, unpacked.astype(bool), bytes(unpacked)):
        with pytest.raises(ValueError, match=r"^line 1, column 1: not a bit '\\x01' .*form='unpacked'"):
            radioframe.scan(data)
        with pytest.raises(ValueError, match="form='unpacked'"):
            radioframe.Scanner().push(data)
    assert len(radioframe.scan(unpacked, form="unpacked")) == 1


def test_a_frame_is_a_value(rng):
    bits, _ = stream(rng, 5)
    frames = radioframe.scan(bits)
    frame, other = frames[0], frames[1]
    for x in (None, 3, "frame", frame.as_dict(), object()):
        assert frame != x and not frame == x and x != frame
    assert frame in [None, frame] and frame not in [None, 3, other]
    assert {frame: 1, other: 2}[radioframe.scan(bits)[0]] == 1
    inspected = radioframe.inspect(bits)
    for f in (frame, frames[-1], inspected):
        for made in (pickle.loads(pickle.dumps(f)), copy.copy(f), copy.deepcopy(f)):
            assert made == f and hash(made) == hash(f) and made.as_dict() == f.as_dict()
            assert (made.payload, made.preamble_at, made.truncated) == (f.payload, f.preamble_at, f.truncated)
    assert inspected != frame
    assert repr(frame) == (
        f"Frame(offset={frame.offset}, preamble_bits={frame.preamble_bits}, sync_errors=0, "
        f"bytes={frame.bytes}, length_byte={frame.length_byte}, payload=bytes.fromhex('{frame.payload.hex()}'), "
        f"check_received=0x{frame.check_received:04x}, check_computed=0x{frame.check_computed:04x}, "
        f"valid={frame.valid}, truncated=False)"
    )
    assert repr(frames[-1]).endswith("check_received=None, check_computed=None, valid=False, truncated=True)")


def test_a_pool_maps_scan_over_its_processes(rng):
    records = [stream(rng, 3)[0] for _ in range(6)]
    with multiprocessing.get_context("spawn").Pool(2) as pool:
        assert pool.map(radioframe.scan, records) == [radioframe.scan(r) for r in records]


@pytest.mark.parametrize(
    "how",
    [
        "radioframe.scan(bits)",
        "radioframe.scan(bits, sync_errors=4)",
        "radioframe.Scanner().push(bits)",
        "radioframe.decode_many(['0' * 2000] * 3_000_000)",
    ],
)
def test_ctrl_c_interrupts_a_long_call_at_once(how):
    # Each call takes seconds of work on one processor; SIGINT comes after 0.3 s.
    # A blank behind every bit keeps the reading of the text from passing
    # over runs of bits many at a time.
    script = f"""
import os, signal, threading, time, numpy, radioframe
os.sched_setaffinity(0, {{min(os.sched_getaffinity(0))}})
bits = numpy.tile(numpy.frombuffer(b"0 ", dtype=numpy.uint8), 3 * 10**8)
sent_at = []
def interrupt():
    time.sleep(0.3)
    sent_at.append(time.process_time())
    os.kill(os.getpid(), signal.SIGINT)
threading.Thread(target=interrupt).start()
start = time.perf_counter()
try:
    {how}
    print("finished", time.perf_counter() - start)
except KeyboardInterrupt:
    print("interrupted", time.process_time() - sent_at[0])
"""
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120, check=False)
    assert result.returncode == 0, result.stderr
    verdict, seconds = result.stdout.split()
    # The signals are looked at every 50 ms of work: the processor time spent
    # after the signal, which a busy machine does not stretch as it does the
    # wall time; the rest is room for the interpreter's own.
    assert verdict == "interrupted" and float(seconds) < 0.2, result.stdout


def test_after_sync_and_the_defaults_are_passed_through():
    scanner = radioframe.Scanner(after_sync=True)
    assert (scanner.after_sync, radioframe.Scanner().after_sync) == (True, False)
    radioframe.scan("0101", after_sync=True)
    # The defaults are the library's, as radioframe scan has them.
    help_text = printed("radioframe", "scan", "--help")
    scanner = radioframe.Scanner()
    for option, value in (("--preamble-bits", scanner.preamble_bits), ("--sync-errors", scanner.sync_errors)):
        assert re.search(option + r" .*?\(default (\d+)\)", help_text, re.S)[1] == str(value)


RTL433_OUTPUTS = ["examples/rtl_433.json", "tests/batch/rtl433/flex.json", "tests/batch/rtl433/flex.txt",
                  "tests/batch/rtl433/bitbuffer.txt"]  # fmt: skip


@pytest.mark.parametrize("name", RTL433_OUTPUTS)
def test_rtl433_output_is_read_as_scan_from_rtl433_reads_it(rng, name):
    path = SOURCE_DIR / name
    out, err, status = run("radioframe", "scan", "--from", "rtl433", "--json", str(path))
    assert err == b""
    expected = [json.loads(line) for line in out.decode().splitlines()]
    assert expected
    frames = radioframe.scan(path.read_bytes(), form="rtl433")
    level_names = {"time", "mod", "freq", "freq1", "freq2", "rssi", "snr", "noise"}
    for f, cli in zip(frames, expected, strict=True):
        assert f.line == cli.pop("line") and f.row == cli["row"]
        del cli["file"]
        assert {k: v for k, v in f.as_dict().items() if k not in level_names} == {
            k: v for k, v in cli.items() if k not in level_names
        }
        assert {k: v for k, v in f.as_dict().items() if k in level_names} == f.levels
    # Pushed in pieces of any size, the lines give the same frames.
    text = path.read_text()
    scanner = radioframe.Scanner(form="rtl433")
    found, at = [], 0
    while at < len(text):
        size = rng.randrange(1, 200)
        found += scanner.push(text[at : at + size])
        at += size
    assert found + scanner.finish() == frames
    for f in frames:
        made = pickle.loads(pickle.dumps(f))
        assert (made, made.line, made.row, made.levels) == (f, f.line, f.row, f.levels)


def test_rtl433_levels_come_with_each_frame():
    line = json.loads((SOURCE_DIR / "examples" / "rtl_433.json").read_text().splitlines()[0])
    line.update({"rssi": -4.5, "snr": 30, "mod": "FSK"})
    frames = radioframe.scan(json.dumps(line), form="rtl433")
    assert frames and all(f.levels == {"time": line["time"], "mod": "FSK", "rssi": -4.5, "snr": 30} for f in frames)
    assert radioframe.scan(radioframe.build(b"\x00"))[0].levels == {}


@pytest.mark.parametrize(
    "lines",
    [
        None,  # the committed example
        b"[00] {8} ff : 11111110\n",  # a bit buffer whose bits differ from its hex
        b"[00] {8} ff : 111111111\n",
        b'{"time" : "@0s", "model" : "x", "rows" : [{"len" : 12, "data" : "ff"}]}\n',
    ],
)
def test_a_broken_rtl433_line_is_refused_as_scan_refuses_it(tmp_path, lines):
    path = SOURCE_DIR / "tests" / "batch" / "rtl433" / "rows.txt"
    if lines is not None:
        path = tmp_path / "rows.txt"
        path.write_bytes(lines)
    with pytest.raises(ValueError) as raised:
        radioframe.scan(path.read_bytes(), form="rtl433")
    out, err, status = run("radioframe", "scan", "--from", "rtl433", str(path))
    first = err.decode().splitlines()[0]
    line, column, message = re.match(r"^radioframe: .*?:(\d+):(\d+): (.*)$", first).groups()
    assert str(raised.value) == f"line {line}, column {column}: {message}"
