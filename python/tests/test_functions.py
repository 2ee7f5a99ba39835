"""Every function of the module against the built programs on generated cases."""

import array
import json
import os
import subprocess
import sys

import numpy
import pytest

import radioframe
from conftest import flip, printed, random_bits, random_body, run


def captures(rng, count):
    """Captures as a receiver gives them: a built frame behind junk, sometimes
    with flipped bits, cut short, or with letters and high bytes in it."""
    cases = ["", "1", "1010", "10" * 16 + "1110100111001010" * 2]
    for i in range(count):
        bits = random_bits(rng, rng.randrange(0, 41)) + radioframe.build(random_body(rng))
        bits += random_bits(rng, rng.randrange(0, 20))
        kind = i % 5
        if kind == 1:
            bits = flip(rng, bits, rng.randrange(1, 4))
        elif kind == 2:
            bits = bits[: rng.randrange(len(bits))]
        elif kind == 3:
            at = rng.randrange(len(bits))
            bits = bits[:at] + rng.choice(["x", "2", " ", "\u00e9"]) + bits[at + 1 :]
        cases.append(bits)
    return cases


def test_decode_and_encode_agree_with_framecodec(rng):
    for capture in captures(rng, 120):
        if len(capture.encode()) < 4:
            continue
        plain = radioframe.decode(capture)
        assert plain == printed("framecodec", "d", capture.encode()), capture
        if plain:
            assert radioframe.encode(plain) == printed("framecodec", "e", plain)


def test_every_bit_form_of_the_input_is_the_same_text(rng):
    capture = captures(rng, 1)[-1]
    expected = radioframe.decode(capture)
    raw = capture.encode()
    for form in (raw, bytearray(raw), memoryview(raw), numpy.frombuffer(raw, dtype=numpy.uint8)):
        assert radioframe.decode(form) == expected


@pytest.mark.parametrize(
    "function, program, mode, lengths",
    [
        (radioframe.descramble, "scramblecodec", "d", range(0, 2100, 37)),
        (radioframe.scramble, "scramblecodec", "e", range(0, 2100, 41)),
        (radioframe.unstuff, "stuffcodec", "d", range(0, 400, 7)),
        (radioframe.stuff, "stuffcodec", "e", range(0, 400, 7)),
        (radioframe.expand, "chipcodec", "d", range(0, 300, 11)),
        (radioframe.collapse, "chipcodec", "e", range(0, 300, 5)),
    ],
)
def test_the_other_programs_agree(rng, function, program, mode, lengths):
    for n in lengths:
        bits = random_bits(rng, n, "0011" if n % 3 else "01a\u00e9")
        if program == "scramblecodec" and not 4 <= len(bits.encode()) <= 2048:
            continue
        if n == 0:
            # An empty argument is an argument: the programs convert nothing.
            assert function(bits) == ""
            continue
        assert function(bits) == printed(program, mode, bits.encode()), (program, mode, bits)


@pytest.mark.parametrize(
    "function, program, mode, name, shortest, longest",
    [
        (radioframe.decode, "framecodec", "d", "decode", 4, 65536),
        (radioframe.encode, "framecodec", "e", "encode", 4, 65536),
        (radioframe.descramble, "scramblecodec", "d", "descramble", 4, 2048),
        (radioframe.scramble, "scramblecodec", "e", "scramble", 4, 2048),
    ],
)
def test_lengths_the_programs_refuse(function, program, mode, name, shortest, longest):
    for n in (0, shortest - 1, longest + 1):
        with pytest.raises(ValueError) as raised:
            function("1" * n)
        assert str(raised.value) == f"{n} characters; {name} takes {shortest} to {longest}"
        if n > 0:
            assert run(program, mode, "1" * n) == (b"", b"", 255)
    for n in (shortest, longest):
        function("0" * n)
    # A character is a byte of UTF-8, as in an argument.
    with pytest.raises(ValueError, match=f"^{shortest - 1} characters"):
        function("\u00e9" + "1" * (shortest - 3))


def test_a_nul_byte_is_refused_as_radioframe_refuses_it(tmp_path):
    with pytest.raises(ValueError) as raised:
        radioframe.unstuff("0101\x00")
    records = tmp_path / "nul.txt"
    records.write_bytes(b"0101\x00\n")
    out, err, status = run("radioframe", "unstuff", str(records))
    assert (out, status) == (b"\n", 1)
    assert err.decode().rstrip("\n").endswith(": " + str(raised.value))


def test_build_agrees_with_radioframe_build(rng):
    bodies = [random_body(rng) for _ in range(60)] + [b"", b"\x00", bytes([255]) + bytes(255)]
    lines = printed("radioframe", "build", *[body.hex() for body in bodies]).split("\n")
    assert [radioframe.build(body) for body in bodies] == lines
    assert radioframe.build(bytearray(bodies[0])) == lines[0]


def test_inspect_agrees_with_inspect_json(rng, tmp_path):
    # (a blank line is no record for inspect)
    cases = [c for c in captures(rng, 80) if c.strip(" \t")]
    records = tmp_path / "captures.txt"
    records.write_bytes(b"\n".join(c.encode() for c in cases) + b"\n")
    out, err, status = run("radioframe", "inspect", "--json", str(records))
    for capture, line in zip(cases, out.decode().splitlines(), strict=True):
        expected = json.loads(line)
        del expected["file"], expected["line"]
        # A frame that decode's search misses, shown by its sync word alone, is
        # none for the module's inspect, which keeps to decode's search.
        if expected["preamble_at"] is None or expected.get("decode_finds") is False:
            with pytest.raises(ValueError) as raised:
                radioframe.inspect(capture)
            assert str(raised.value) == "no sync pattern"
            continue
        frame = radioframe.inspect(capture)
        assert frame.as_dict() == expected
        assert frame.frame.hex() == expected["frame"] and frame.payload.hex() == expected["payload"]
        assert frame.preamble_at == expected["preamble_at"]
        assert frame.bits() == radioframe.decode(capture)[-8 * frame.bytes :]


def test_parse_hex_and_rows_agree_with_radioframe(rng, tmp_path):
    hexes = [bytes(rng.randbytes(rng.randrange(1, 30))).hex() for _ in range(30)]
    hexes += ["0xAB cd", "0X12"]
    rows = [f"{{{rng.randrange(1, 8 * len(h) // 2 + 1)}}}{h}" for h in hexes[:30]]
    # As rtl_433 writes rows: blanks in the braces, 0x and blanks in the hex.
    rows += ["{ 8}96", "{8}0xff", "{12} a5 f", "{ 24 }0xa9878c"]
    for form, texts, parse in (("hex", hexes, radioframe.parse_hex), ("rows", rows, radioframe.parse_rows)):
        records = tmp_path / f"{form}.txt"
        records.write_text("\n".join(texts) + "\n")
        expanded = printed("radioframe", "expand", "--from", form, str(records)).split("\n")
        assert [radioframe.expand(parse(text)) for text in texts] == expanded


@pytest.mark.parametrize(
    "parse, form, text",
    [
        (radioframe.parse_hex, "hex", "12x4"),
        (radioframe.parse_hex, "hex", "ab-c"),
        (radioframe.parse_rows, "rows", "12"),
        (radioframe.parse_rows, "rows", "{9}ab"),
        (radioframe.parse_rows, "rows", "{4}zz"),
    ],
)
def test_parse_errors_carry_radioframes_message(tmp_path, parse, form, text):
    with pytest.raises(ValueError) as raised:
        parse(text)
    records = tmp_path / "bad.txt"
    records.write_text(text + "\n")
    out, err, status = run("radioframe", "expand", "--from", form, str(records))
    assert status == 1
    # radioframe names the column after the file and line, and a row in words:
    # FILE:LINE:COLUMN: message, or FILE:LINE:COLUMN: row N: message.
    column, message = str(raised.value).removeprefix("column ").split(": ", 1)
    row = ": row 1" if form == "rows" else ""
    assert err.decode().rstrip("\n").endswith(f":{column}{row}: {message}")


def test_decode_many_is_decode_over_the_list(rng):
    cases = [c for c in captures(rng, 300) if len(c.encode()) >= 4] * 20
    assert radioframe.decode_many(cases) == [radioframe.decode(c) for c in cases]
    assert radioframe.decode_many(iter(cases[:3])) == [radioframe.decode(c) for c in cases[:3]]
    with pytest.raises(ValueError, match="^capture 1: 2 characters; decode takes 4 to 65536$"):
        radioframe.decode_many(["1010", "10"], errors="raise")


def test_wrong_types_are_type_errors():
    words = array.array("i", [1, 0, 1, 0])
    for bad in (None, 12, ["0101"], numpy.zeros(8, dtype=numpy.int32), words):
        with pytest.raises(TypeError):
            radioframe.decode(bad)
    # The refused buffer was given back: an array still exporting one cannot grow.
    words.append(1)


def test_build_reads_a_str_as_hex_as_radioframe_build(rng, tmp_path):
    texts = ["0b01a0111234566543210203", "0x03 61 62 63", "FF00", "", *(random_body(rng).hex() for _ in range(20))]
    lines = printed("radioframe", "build", *texts).split("\n")
    assert [radioframe.build(text) for text in texts] == lines
    # Bytes stay bytes: the ASCII codes of the digits make another frame.
    assert radioframe.build(b"0b01a0") == printed("radioframe", "build", b"0b01a0".hex())
    for bad in ("0b0", "0b0x", "zz"):
        with pytest.raises(ValueError) as raised:
            radioframe.build(bad)
        out, err, status = run("radioframe", "build", bad)
        assert status == 1
        column, message = str(raised.value).removeprefix("column ").split(": ", 1)
        assert err.decode().rstrip("\n").endswith(f":{column}: {message}"), (bad, err)


def test_decode_many_gives_none_for_a_refused_capture(rng, tmp_path):
    sent = radioframe.build(random_body(rng))
    cases = ["10", sent, "1" * 65537, "0101\x00" + sent, b"", sent.encode()]
    results = radioframe.decode_many(cases)
    assert results == [None, radioframe.decode(sent), None, None, None, radioframe.decode(sent)]
    # radioframe decode goes on past the refused records, each an empty line.
    records = tmp_path / "captures.txt"
    records.write_bytes(b"\n".join(c if isinstance(c, bytes) else c.encode() for c in cases[:4]) + b"\n")
    out, err, status = run("radioframe", "decode", str(records))
    assert out.decode().split("\n")[:4] == [r or "" for r in results[:4]]
    for errors, raised in (("raise", "capture 0: 2 characters"), ("ignore", "errors is 'ignore'")):
        with pytest.raises(ValueError, match=raised):
            radioframe.decode_many(cases, errors=errors)


# Runs `script` in a fresh /usr/bin/python3 with the module, and returns its result.
def python(script, timeout=120):
    return subprocess.run(
        [sys.executable, "-c", script], capture_output=True, text=True, timeout=timeout, check=False
    )


def test_decode_many_runs_on_the_processors_the_process_may_use():
    # A thread counts the process's threads while decode_many works without the GIL.
    script = """
import os, threading, radioframe
os.sched_setaffinity(0, set(sorted(os.sched_getaffinity(0))[:{allowed}]))
sent = radioframe.build(bytes([30]) + bytes(30))
cases = [("0" * (i % 40)) + sent for i in range(400_000)]
most, stop = 0, threading.Event()
def count():
    global most
    while not stop.is_set():
        most = max(most, len(os.listdir("/proc/self/task")))
counter = threading.Thread(target=count)
counter.start()
radioframe.decode_many(cases)
stop.set()
counter.join()
print(most)
"""
    for allowed in (1, 2):
        if len(os.sched_getaffinity(0)) < allowed:
            continue
        result = python(script.format(allowed=allowed))
        assert result.returncode == 0, result.stderr
        # This thread, the counter and one helper for each processor but this one's.
        assert int(result.stdout) <= 1 + allowed, (allowed, result.stdout)


def test_decode_many_out_of_memory_is_a_memory_error():
    # The outputs need 8192 times 64 KiB, far more than the limit leaves. Two
    # processors keep the helpers' stacks well inside it: glibc itself aborts
    # when a new thread's thread-local data cannot be allocated.
    script = """
import os, resource, radioframe
os.sched_setaffinity(0, sorted(os.sched_getaffinity(0))[:2])
capture = radioframe.build(bytes([255]) + bytes(255)) + "01" * 30000
cases = [capture] * 8192
with open("/proc/self/statm") as statm:
    used = int(statm.read().split()[0]) * resource.getpagesize()
resource.setrlimit(resource.RLIMIT_AS, (used + 160 * 2**20, resource.RLIM_INFINITY))
try:
    radioframe.decode_many(cases)
except MemoryError:
    print("MemoryError")
"""
    result = python(script)
    assert (result.returncode, result.stdout) == (0, "MemoryError\n"), result.stderr


def test_inspect_finds_a_frame_past_two_to_the_31_characters(rng):
    body = random_body(rng, 11)
    sent = radioframe.build(body).encode()
    capture = b"0" * (2**31 + 8) + sent
    frame = radioframe.inspect(capture)
    del capture
    # As radioframe inspect reports it (batch_stress_test holds the CLI there).
    assert frame.preamble_at == 2147483656
    near = radioframe.inspect(sent)
    assert (frame.payload, frame.valid, frame.frame) == (body[1:], True, near.frame)


def test_version_is_the_programs():
    assert printed("radioframe", "--version") == f"radioframe {radioframe.__version__}"
