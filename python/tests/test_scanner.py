"""scan and Scanner: the frames of a stream, whole or in pieces of any size."""

import json
import subprocess
import threading
import time

import numpy
import pytest

import radioframe
from conftest import flip, printed, program, random_bits, random_body, run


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
    out = subprocess.run([program("radioframe"), "scan", "--help"], capture_output=True, check=False)
    if out.returncode != 0:
        pytest.skip("this radioframe has no scan command")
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
        ({"form": "ascii"}, "form is 'ascii'; it takes 'bits', 'unpacked' or 'packed'"),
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
