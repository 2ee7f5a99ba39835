"""Frame formats from Python: Format read from its text, format= on build, scan,
Scanner and inspect, and guess, each held to the built radioframe program's
output for the same format and input, and build against scan under random
formats."""

import copy
import json
import pickle

import pytest

import radioframe
from conftest import printed, random_bits, run

# A format of each kind the keys allow, beside the named ones: no check, an
# 8-, 24- and 32-bit check, low byte first, reflected, a fixed length, the
# length counting the check, the chain under another sync word.
CUSTOM = [
    "preamble={4}a,sync={8}2d,whitening=none,check=none,scrambler=none",
    "sync={12}b3c,length=byte+check,whitening=pn9-ccitt,check=CRC-8/MAXIM-DOW",
    "preamble={16}5555,sync={24}c0ffee,length=fixed:6,check=24:864cfb:b704ce:0,scrambler=none",
    "sync={64}0123456789abcdef,check=CRC-32,check-order=low-first,scrambler=none",
    "cc1101,sync={16}d391,check=16:1021:0:0:reflected",
    "default,sync={32}12345678",
]
NAMED = list(radioframe.Format.named())
FORMATS = NAMED + CUSTOM


def body_for(fmt, rng, n=None):
    """The bytes build takes for a frame of `fmt`: the length byte (where it has one), the payload."""
    if fmt.fixed_bytes is not None:
        return rng.randbytes(fmt.fixed_bytes)
    n = rng.randrange(0, 30) if n is None else n
    if fmt.scrambler == "chain" and n == 2:
        n = 3  # the chain gives back a payload of two bytes with its second zero, as framecodec does
    counted = n + fmt.check_width // 8 if fmt.length == "byte+check" else n
    return bytes([counted]) + rng.randbytes(n)


def cli_objects(*args, stdin):
    out, err, status = run("radioframe", *args, stdin=stdin)
    assert err == b"" or status != 0, err
    return [json.loads(line) for line in out.decode().splitlines()], status


def without_place(d):
    return {k: v for k, v in d.items() if k not in ("file", "line")}


# --- Format ---------------------------------------------------------------


def test_format_keys_as_python_values():
    f = radioframe.Format("rfm12-emontx")
    assert (f.preamble, f.sync, f.length, f.fixed_bytes, f.whitening) == ("{24}aaaaaa", "{8}2d", "fixed:29", 29, "none")
    assert (f.check, f.check_width, f.check_poly, f.check_init, f.check_xorout, f.check_reflected) == (
        "CRC-16/MODBUS", 16, 0x8005, 0xFFFF, 0, True)  # fmt: skip
    assert (f.check_order, f.scrambler) == ("low-first", "none")
    d = radioframe.Format("default")
    assert (d.length, d.fixed_bytes, d.check_order, d.scrambler, d.check) == ("byte", None, "high-first", "chain", "CRC-16/CMS")
    assert (d.length_at, d.check_from, d.check_over) == (0, 0, "plain")
    k = radioframe.Format("cc1101,scrambler=none,length-at=1,check-from=2,check-over=air")
    assert (k.length_at, k.check_from, k.check_over) == (1, 2, "air")
    n = radioframe.Format(CUSTOM[0])
    assert (n.preamble, n.check, n.check_width, n.check_poly) == ("{4}a", "none", 0, 0)


@pytest.mark.parametrize("text", FORMATS)
def test_format_text_is_the_programs_and_reads_back(text):
    f = radioframe.Format(text)
    assert str(f) == printed("radioframe", "formats", text)
    again = radioframe.Format(str(f))
    assert again == f and hash(again) == hash(f)
    assert pickle.loads(pickle.dumps(f)) == f and copy.deepcopy(f) == f
    assert repr(f) == f"Format('{f}')"
    assert eval(repr(f), {"Format": radioframe.Format}) == f


def test_named_formats_are_the_programs_list():
    listed = printed("radioframe", "formats").splitlines()
    named = radioframe.Format.named()
    assert list(named) == [line.split()[0] for line in listed]
    for line in listed:
        name, text = line.split()
        assert named[name] == radioframe.Format(text) == radioframe.Format(name)


def test_formats_differ_and_compare_with_nothing_else():
    formats = [radioframe.Format(t) for t in FORMATS]
    assert len(set(formats)) == len(FORMATS)
    assert radioframe.Format("cc1101") != "cc1101" and radioframe.Format("default") != None  # noqa: E711


@pytest.mark.parametrize(
    "text",
    ["sync={7}7f", "colour=red", "check=CRC-16/CMZ", "sync={8}d391", "length=fixed:0",
     "cc1101,check=16:1021", "whitening=pn8", "", "sync", "preamble={65}0"],
)  # fmt: skip
def test_bad_text_raises_the_programs_message(text):
    _, err, status = run("radioframe", "formats", text)
    assert status == 2
    expected = err.decode().splitlines()[0].removeprefix(f"radioframe: '{text}': ")
    with pytest.raises(ValueError) as raised:
        radioframe.Format(text)
    assert str(raised.value) == expected
    with pytest.raises(ValueError, match="^" + expected.split(":")[0]):
        radioframe.scan("", format=text)


def test_a_format_argument_of_another_type_is_refused():
    with pytest.raises(TypeError, match="format must be a Format, a str or None, not int"):
        radioframe.build(b"\x00", format=5)  # type: ignore[arg-type]


# --- build, scan, inspect under a format ------------------------------------


@pytest.mark.parametrize("text", FORMATS)
def test_build_gives_the_programs_bits(text, rng):
    fmt = radioframe.Format(text)
    bodies = [body_for(fmt, rng) for _ in range(3)]
    expected = printed("radioframe", "build", "--format", text, *[b.hex() for b in bodies]).splitlines()
    assert [radioframe.build(b, format=fmt) for b in bodies] == expected
    assert [radioframe.build(b.hex(), format=text) for b in bodies] == expected
    if text != "default":
        # Exactly the frame's bits: no repeated last character.
        assert len(expected[0]) == int(fmt.preamble[1:].split("}")[0]) + int(fmt.sync[1:].split("}")[0]) + 8 * (
            len(bodies[0]) + fmt.check_width // 8)  # fmt: skip


def test_build_under_the_default_format_is_build():
    assert radioframe.build(b"\x02ab", format="default") == radioframe.build(b"\x02ab")
    assert radioframe.build(b"\x02ab", format=radioframe.Format("default")) == radioframe.build(b"\x02ab")


@pytest.mark.parametrize("text, body", [("rfm12-emontx", "0102"), ("cc1101", ""), ("wmbus-c", "")])
def test_build_refuses_what_the_program_refuses(text, body):
    _, err, status = run("radioframe", "build", "--format", text, body)
    assert status == 1
    expected = err.decode().splitlines()[0].removeprefix("radioframe: argument 1: ")
    with pytest.raises(ValueError) as raised:
        radioframe.build(body, format=text)
    assert str(raised.value) == expected


def rtl433_json(rows):
    """rtl_433's JSON lines, one a row of bits, as its flex decoder prints them."""
    return "".join(
        json.dumps({"model": "flex", "count": 1, "codes": [f"{{{len(r)}}}{int(r, 2):0{(len(r) + 3) // 4}x}"]}) + "\n"
        for r in rows
    )


def stream_of(fmt, rng):
    """Frames of `fmt` behind junk: valid ones, one with a flipped bit, one cut short at the end."""
    frames = [radioframe.build(body_for(fmt, rng), format=fmt) for _ in range(4)]
    broken = list(frames[1])
    at = len(broken) - 3
    broken[at] = "1" if broken[at] == "0" else "0"
    frames[1] = "".join(broken)
    cut = radioframe.build(body_for(fmt, rng, 20), format=fmt)
    return random_bits(rng, 13) + "".join(f + random_bits(rng, 7) for f in frames) + cut[: len(cut) - 20]


@pytest.mark.parametrize("text", FORMATS)
def test_scan_gives_the_programs_frames(text, rng):
    fmt = radioframe.Format(text)
    stream = stream_of(fmt, rng)
    expected, _ = cli_objects("scan", "--json", "--format", text, stdin=stream.encode())
    found = radioframe.scan(stream, format=fmt)
    assert [without_place(d) for d in expected] == [f.as_dict() for f in found]
    assert sum(f.valid for f in found) >= 3 and found[-1].truncated
    if fmt.check_width:
        assert found[0].check_received == int(expected[0]["check_received"], 16)
        assert found[0].check_received.bit_length() <= fmt.check_width
    # The check's width goes with a frame into a pickle and its repr.
    again = pickle.loads(pickle.dumps(found[0]))
    assert again == found[0] and again.as_dict() == found[0].as_dict() and repr(again) == repr(found[0])
    scanner = radioframe.Scanner(format=text)
    assert scanner.format == fmt
    pushed = []
    for i in range(0, len(stream), 37):
        pushed += scanner.push(stream[i : i + 37])
    assert pushed + scanner.finish() == found


@pytest.mark.parametrize("text", ["cc1101", "sx1231", CUSTOM[1], CUSTOM[2]])
def test_scan_of_rtl433_rows_and_after_sync_under_a_format(text, rng):
    fmt = radioframe.Format(text)
    sent = [radioframe.build(body_for(fmt, rng), format=fmt) for _ in range(3)]
    rows = rtl433_json(s + "0" * (-len(s) % 4) for s in sent)
    expected, _ = cli_objects("scan", "--json", "--from", "rtl433", "--format", text, stdin=rows.encode())
    assert [without_place(d) for d in expected] == [f.as_dict() for f in radioframe.scan(rows, form="rtl433", format=fmt)]
    behind = sent[0][int(fmt.preamble[1:].split("}")[0]) + int(fmt.sync[1:].split("}")[0]) :]
    expected, _ = cli_objects("scan", "--json", "--after-sync", "--format", text, stdin=behind.encode())
    found = radioframe.scan(behind, after_sync=True, format=fmt)
    assert [without_place(d) for d in expected] == [f.as_dict() for f in found] and found[0].valid


@pytest.mark.parametrize("text", FORMATS)
def test_inspect_gives_the_programs_frame(text, rng):
    fmt = radioframe.Format(text)
    records = [random_bits(rng, 5) + radioframe.build(body_for(fmt, rng), format=fmt) for _ in range(2)]
    cut = radioframe.build(body_for(fmt, rng, 9), format=fmt)
    records.append("1" + cut[:-12])
    expected, _ = cli_objects("inspect", "--json", "--format", text, stdin="\n".join(records).encode())
    assert [without_place(d) for d in expected] == [radioframe.inspect(r, format=fmt).as_dict() for r in records]


def test_inspect_without_a_sync_word():
    _, _, status = run("radioframe", "inspect", "--format", "cc1101", stdin=b"0101\n")
    assert status == 1
    with pytest.raises(ValueError, match="^no sync word$"):
        radioframe.inspect("0101", format="cc1101")


def test_decode_and_encode_keep_the_default_format():
    sent = radioframe.build(b"\x01\x42")
    _, err, status = run("radioframe", "decode", "--format", "cc1101", sent)
    assert status == 2
    message = err.decode().splitlines()[0].removeprefix("radioframe: --")
    for function in (radioframe.decode, radioframe.encode):
        with pytest.raises(ValueError) as raised:
            function(sent, format="cc1101")
        assert str(raised.value) == message
    assert radioframe.decode(sent, format="default") == radioframe.decode(sent)
    assert radioframe.encode(radioframe.decode(sent), format=radioframe.Format("default")) == sent


# --- random formats ---------------------------------------------------------


def bit_row(value, bits):
    digits = (bits + 3) // 4
    return f"{{{bits}}}{value << (4 * digits - bits):0{digits}x}" if bits else "{0}"


def random_format(rng):
    """A random format whose sync word stands nowhere in its preamble and sync word but at its place."""
    while True:
        preamble_bits = rng.choice([0, 8, 16, 32, 64])
        sync_bits = rng.randrange(8, 65)
        sync = rng.getrandbits(sync_bits) | (1 << (sync_bits - 1))
        head = ("10" * 32)[:preamble_bits] + format(sync, f"0{sync_bits}b")
        if head.find(head[-sync_bits:]) == preamble_bits:
            break
    width = rng.choice([8, 16, 24, 32])
    check = "none" if rng.random() < 0.15 else ":".join(
        [str(width), *(f"{rng.getrandbits(width) | 1:x}" if i == 0 else f"{rng.getrandbits(width):x}" for i in range(3))]
        + (["reflected"] if rng.random() < 0.5 else []))  # fmt: skip
    length = rng.choice(["byte", "byte+check", f"fixed:{rng.choice([1, 2, *range(4, 40)])}"])
    return radioframe.Format(
        f"preamble={bit_row(int(('10' * 32)[:preamble_bits] or '0', 2), preamble_bits)},"
        f"sync={bit_row(sync, sync_bits)},length={length},"
        f"whitening={rng.choice(['pn9', 'pn9-ccitt', 'none'])},check={check},"
        f"check-order={rng.choice(['high-first', 'low-first'])},scrambler={rng.choice(['chain', 'none'])}"
    )


def test_scan_finds_what_build_makes_under_random_formats(rng):
    for _ in range(60):
        fmt = random_format(rng)
        bodies = [body_for(fmt, rng) for _ in range(4)]
        stream = "".join(radioframe.build(b, format=fmt) for b in bodies)
        found = radioframe.scan(stream, format=fmt)
        offset = 1 if fmt.fixed_bytes is None else 0
        assert [(f.payload, f.valid) for f in found] == [(b[offset:], True) for b in bodies], fmt
        assert all(f.length_byte is None for f in found) == (fmt.fixed_bytes is not None)
        scanner = radioframe.Scanner(format=fmt, form="unpacked")
        pushed = []
        data = bytes(c == "1" for c in stream)
        step = rng.randrange(1, 200)
        for i in range(0, len(data), step):
            pushed += scanner.push(data[i : i + step])
        assert pushed + scanner.finish() == radioframe.scan(data, form="unpacked", format=fmt)


def test_scan_agrees_with_the_program_under_random_formats(rng):
    for _ in range(8):
        fmt = random_format(rng)
        stream = stream_of(fmt, rng)
        expected, _ = cli_objects("scan", "--json", "--format", str(fmt), stdin=stream.encode())
        assert [without_place(d) for d in expected] == [f.as_dict() for f in radioframe.scan(stream, format=fmt)]


# --- guess ------------------------------------------------------------------


def captures_of(fmt, rng, count=12):
    """Captures of one device: frames of a few lengths (two of each at least), junk in front and behind."""
    lengths = [rng.randrange(2, 24) for _ in range(3)]
    return [
        random_bits(rng, rng.randrange(0, 16))
        + radioframe.build(body_for(fmt, rng, lengths[i % 3]), format=fmt)
        + random_bits(rng, rng.randrange(1, 16))
        for i in range(count)
    ]


def guessed_by_the_program(captures, tmp_path, *options):
    path = tmp_path / "captures.txt"
    path.write_text("".join(c + "\n" for c in captures))
    out, _, status = run("radioframe", "guess", "--json", *options, str(path))
    return json.loads(out), status


def agrees_with_the_program(found, report, expected):
    """The report has the program's keys and values; its formats are the program's, by value."""
    assert report.keys() == expected.keys()
    for key in expected:
        if key not in ("format", "alternatives", "more"):
            assert report[key] == expected[key], key
    assert found == radioframe.Format(expected["format"]) and report["format"] == str(found)
    assert [radioframe.Format(t) for t in report["alternatives"]] == [radioframe.Format(t) for t in expected["alternatives"]]


def test_guess_finds_a_named_format(rng, tmp_path):
    for name in ["cc1101", "sx1231"]:
        captures = captures_of(radioframe.Format(name), rng)
        found, report = radioframe.guess(captures)
        assert found == radioframe.Format(name) and report["explained"] == 12
        expected, status = guessed_by_the_program(captures, tmp_path)
        assert status == (0 if report["open"] == report["alternatives"] == [] else 1)
        agrees_with_the_program(found, report, expected)


def test_guess_finds_formats_under_which_scan_finds_every_frame(rng, tmp_path):
    tried = 0
    while tried < 6:
        fmt = random_format(rng)
        if fmt.check == "none" or fmt.scrambler == "chain" or fmt.preamble in ("{0}", "{8}aa"):
            continue  # nothing to find, what the check cannot show, or too short a preamble to stand behind
        tried += 1
        lengths = [rng.randrange(2, 24) for _ in range(3)]
        bodies = [body_for(fmt, rng, lengths[i % 3]) for i in range(12)]
        captures = [random_bits(rng, 9) + radioframe.build(b, format=fmt) + random_bits(rng, 9) for b in bodies]
        found, report = radioframe.guess(captures)
        assert found is not None and report["explained"] == 12, (fmt, report)
        offset = 1 if fmt.fixed_bytes is None else 0
        for capture, body in zip(captures, bodies):
            frames = [(f.payload, f.valid) for f in radioframe.scan(capture, format=found)]
            # Where the captures settle every part, the frame is the one built.
            assert (body[offset:], True) in frames if report["open"] == [] else True in [v for _, v in frames], (fmt, found)
        expected, _ = guessed_by_the_program(captures, tmp_path)
        agrees_with_the_program(found, report, expected)


def crc16(data, poly=0x1021, init=0xFFFF):
    value = init
    for byte in data:
        value ^= byte << 8
        for _ in range(8):
            value = ((value << 1) ^ poly if value & 0x8000 else value << 1) & 0xFFFF
    return value


def test_guess_of_a_check_over_a_later_byte(rng, tmp_path):
    # A check sequence over the bytes from the second behind the length byte:
    # the Format holds it as check-from, and scan under it finds every frame valid.
    captures = []
    for n in [4, 4, 7, 7, 10, 10, 13, 13]:
        body = bytes([n]) + rng.randbytes(n)
        frame = bytes.fromhex("aaaaaaaa2dd4") + body + crc16(body[2:]).to_bytes(2, "big")
        captures.append("".join(f"{b:08b}" for b in frame) + "1")
    found, report = radioframe.guess(captures)
    assert found is not None and report["check"]["from"] == 2 and "check-from=2" in str(found)
    assert all(f.valid for c in captures for f in radioframe.scan(c, format=found))
    expected, _ = guessed_by_the_program(captures, tmp_path)
    agrees_with_the_program(found, report, expected)


def test_guess_reads_the_notations_scan_reads(rng):
    captures = captures_of(radioframe.Format("cc1101"), rng, count=8)
    found, report = radioframe.guess(captures)
    unpacked = [bytes(c == "1" for c in capture) for capture in captures]
    assert radioframe.guess(unpacked, form="unpacked") == (found, report)
    assert radioframe.guess([" ".join(c[i : i + 8] for i in range(0, len(c), 8)) + "\n" for c in captures]) == (found, report)
    padded = [c + "0" * (-len(c) % 8) for c in captures]
    packed = [int(c, 2).to_bytes(len(c) // 8, "big") for c in padded]
    assert radioframe.guess(packed, form="packed")[0] == found
    rows = rtl433_json(padded)
    assert radioframe.guess([rows], form="rtl433")[0] == found
    assert radioframe.guess(rows.splitlines(keepends=True), form="rtl433")[0] == found


def test_guess_after_the_sync_word(rng, tmp_path):
    fmt = radioframe.Format("cc1101")
    behind = [c[64:] for c in (radioframe.build(body_for(fmt, rng, n), format=fmt) for n in [3, 3, 8, 8, 13, 13])]
    found, report = radioframe.guess(behind, after_sync=True)
    assert report["sync"] is None and found is not None
    assert all(radioframe.scan(c, after_sync=True, format=found)[0].valid for c in behind)
    expected, _ = guessed_by_the_program(behind, tmp_path, "--after-sync")
    agrees_with_the_program(found, report, expected)


def test_guess_reports_what_it_cannot_find(rng, tmp_path):
    with pytest.raises(ValueError, match="^no captures: "):
        radioframe.guess([])
    with pytest.raises(ValueError, match="^a single frame: the check sequence needs at least two frames"):
        radioframe.guess([radioframe.build(b"\x02ab", format="cc1101")])
    junk = [random_bits(rng, 200) for _ in range(4)]
    found, report = radioframe.guess(junk)
    expected, status = guessed_by_the_program(junk, tmp_path)
    assert (found, report["format"], status) == (None, None, 1)
    assert report.keys() == expected.keys() and report["error"].split(" (")[0] == expected["error"].split(" (")[0]
    with pytest.raises(ValueError, match="^capture 2: line 1, column 3: not a bit 'x'$"):
        radioframe.guess(["0101", "01x"])
    with pytest.raises(TypeError, match="a list of captures, not one str"):
        radioframe.guess("0101")  # type: ignore[arg-type]
    with pytest.raises(ValueError, match="form is 'hex'"):
        radioframe.guess(["0101"], form="hex")  # type: ignore[arg-type]
