"""Frames that radioframe build --format makes, held against code this project did not write.

    formats_test.py crccheck RADIOFRAME   every catalogue model against python3-crccheck
    formats_test.py gnuradio RADIOFRAME   named formats through GNU Radio's crc_check and
                                          additive_scrambler_bb
    formats_test.py rtl433 RADIOFRAME     named formats decoded by rtl_433's device decoders

Each exits 0 when every check holds, 1 with the failures listed, and 77 (skipped) when the
outside code is not installed.
"""

import json
import random
import re
import shutil
import subprocess
import sys
import time

SKIP = 77


def run(radioframe, *args):
    done = subprocess.run([radioframe, *args], capture_output=True, text=True, check=False)
    if done.returncode != 0 or done.stderr:
        raise AssertionError(f"radioframe {' '.join(args)}: status {done.returncode}, {done.stderr}")
    return done.stdout.splitlines()


def built_bytes(radioframe, format_text, bodies):
    """The bytes sent of each body, from build --to hex (its frames are whole bytes)."""
    lines = run(radioframe, "build", "--format", format_text, "--to", "hex", *[b.hex() for b in bodies])
    return [bytes.fromhex(line) for line in lines]


def named_formats(radioframe):
    formats = {}
    for line in run(radioframe, "formats"):
        name, text = line.split()
        formats[name] = dict(item.split("=", 1) for item in text.split(","))
    return formats


def catalogue_names():
    """Every model python3-crccheck knows of width 8, 16, 24 and 32, by its first name
    (the catalogue's)."""
    from crccheck import crc

    names = {}
    for value in vars(crc).values():
        if isinstance(value, type) and issubclass(value, crc.CrcBase) and value._names:
            if value._width in (8, 16, 24, 32) and value._reflect_input == value._reflect_output:
                names[value._names[0]] = value
    return names


def check_crccheck(radioframe):
    try:
        from crccheck import crc  # noqa: F401
    except ImportError:
        print("python3-crccheck is missing: skipped")
        return SKIP
    rng = random.Random(433)
    failures = []
    models = catalogue_names()
    for name, model in sorted(models.items()):
        # A frame of a length byte and random bytes, not whitened: the check sequence
        # behind it is the model's CRC of everything in front of it.
        bodies = [bytes([n]) + bytes(rng.randrange(256) for _ in range(n)) for n in (0, 1, 7, 33, 200)]
        text = f"preamble={{0}},sync={{8}}00,whitening=none,scrambler=none,check={name}"
        width = model._width // 8
        for body, sent in zip(bodies, built_bytes(radioframe, text, bodies)):
            expected = model.calc(body)
            got = int.from_bytes(sent[1 + len(body):], "big")
            if sent[1:1 + len(body)] != body or got != expected or len(sent) != 1 + len(body) + width:
                failures.append(f"{name}: {len(body)} bytes give {got:x}, crccheck {expected:x}")
    print(f"{len(models)} models of python3-crccheck, 5 frames each")
    return report(failures)


# GNU Radio's blocks, run in one flowgraph per format.
def dewhiten(data, ccitt):
    """The bytes XORed with PN9 by GNU Radio's additive scrambler (mask 0x21, seed 0x1FF,
    8 bits a byte); for the other bit order, each byte reversed on the way in and out."""
    from gnuradio import blocks, digital, gr

    rev = (lambda b: int(f"{b:08b}"[::-1], 2)) if ccitt else (lambda b: b)
    top = gr.top_block()
    source = blocks.vector_source_b([rev(b) for b in data])
    scrambler = digital.additive_scrambler_bb(0x21, 0x1FF, 8, 0, 8)
    sink = blocks.vector_sink_b()
    top.connect(source, scrambler, sink)
    top.run()
    return bytes(rev(b) for b in sink.data())


def crc_check_passes(pdus, model, low_first):
    """How many of `pdus` GNU Radio's crc_check sends to its ok port."""
    import pmt
    from gnuradio import blocks, digital, gr

    top = gr.top_block()
    check = digital.crc_check(model._width, model._poly, model._initvalue, model._xor_output,
                              model._reflect_input, model._reflect_output, low_first, True, 0)
    ok = blocks.message_debug()
    fail = blocks.message_debug()
    top.msg_connect((check, "ok"), (ok, "store"))
    top.msg_connect((check, "fail"), (fail, "store"))
    top.start()
    for data in pdus:
        vector = pmt.init_u8vector(len(data), list(data))
        check.to_basic_block()._post(pmt.intern("in"), pmt.cons(pmt.PMT_NIL, vector))
    deadline = time.time() + 20
    while ok.num_messages() + fail.num_messages() < len(pdus) and time.time() < deadline:
        time.sleep(0.01)
    top.stop()
    top.wait()
    return ok.num_messages()


def parameters_of(check):
    """A crccheck model for a format's check: a catalogue name or W:POLY:INIT:XOROUT."""
    from crccheck import crc

    if ":" not in check:
        for model in catalogue_names().values():
            if check.upper() in (n.upper() for n in model._names):
                return model
        raise AssertionError(f"no crccheck model {check}")
    width, poly, init, xorout, *reflected = check.split(":")
    return crc.Crc(int(width), int(poly, 16), int(init, 16), bool(reflected), bool(reflected),
                   int(xorout, 16))


def check_gnuradio(radioframe):
    try:
        import pmt  # noqa: F401
        from gnuradio import digital  # noqa: F401
        from crccheck import crc  # noqa: F401
    except ImportError:
        print("GNU Radio (python3-gnuradio) or python3-crccheck is missing: skipped")
        return SKIP
    rng = random.Random(24)
    failures = []
    formats = named_formats(radioframe)
    for name, keys in formats.items():
        head = (int(re.match(r"\{(\d+)\}", keys["preamble"]).group(1)) +
                int(re.match(r"\{(\d+)\}", keys["sync"]).group(1))) // 8
        fixed = keys["length"].startswith("fixed:")
        bodies = []
        for _ in range(8):
            if fixed:
                bodies.append(bytes(rng.randrange(256) for _ in range(int(keys["length"][6:]))))
            else:
                payload = bytes(rng.randrange(256) for _ in range(rng.randrange(4, 60)))
                count = len(payload) + (2 if keys["length"] == "byte+check" else 0)
                bodies.append(bytes([count]) + payload)
        sent = [frame[head:] for frame in built_bytes(radioframe, name, bodies)]
        whitening = keys["whitening"]
        plain = [dewhiten(s, whitening == "pn9-ccitt") if whitening != "none" else s for s in sent]
        model = parameters_of(keys["check"])
        passed = crc_check_passes(plain, model, keys.get("check-order") == "low-first")
        if passed != len(plain):
            failures.append(f"{name}: {passed} of {len(plain)} frames pass crc_check")
        if keys["scrambler"] == "none":
            for body, frame in zip(bodies, plain):
                if frame[:len(body)] != body:
                    failures.append(f"{name}: de-whitened {frame.hex()}, built from {body.hex()}")
        # A frame with one wrong bit fails.
        spoiled = bytearray(plain[0])
        spoiled[len(spoiled) // 2] ^= 0x10
        if crc_check_passes([bytes(spoiled)], model, keys.get("check-order") == "low-first") != 0:
            failures.append(f"{name}: a wrong bit passes crc_check")
    print(f"{len(formats)} named formats through crc_check and additive_scrambler_bb")
    return report(failures)


def rtl433(*args):
    done = subprocess.run(["rtl_433", *args], capture_output=True, text=True, check=False, timeout=60)
    return [json.loads(line) for line in done.stdout.splitlines() if line.startswith("{")]


def check_rtl433(radioframe):
    if shutil.which("rtl_433") is None:
        print("rtl_433 is missing: skipped")
        return SKIP
    failures = []
    # Wireless M-Bus mode C, frame format B: L, C, M, A (ID 78563412, version 1, type 16),
    # CI 78, one byte of data; L counts every byte behind it, the check sequence too.
    row = run(radioframe, "build", "--format", "wmbus-c", "--to", "rows", "0d442d2c12345678011678aa")[0]
    found = rtl433("-R", "104", "-F", "json", "-y", row)
    want = {"model": "Wireless-MBus", "mode": "C", "M": "KAM", "id": 78563412, "version": 1,
            "type": 0x16, "mic": "CRC"}
    if len(found) != 1 or any(found[0].get(k) != v for k, v in want.items()):
        failures.append(f"wmbus-c {row}: rtl_433 -R 104 gives {found}")
    # emonTx over JeeLib's RFM12 packets: group 210, node 5, 26 bytes of readings; the
    # decoder wants the transmitter's AA behind the frame too.
    readings = "2c01" "6400" "0000" "0000" "c25e" + "b80b" * 6 + "0100" "0000"
    sent = run(radioframe, "build", "--format", "rfm12-emontx", "--to", "hex", "d2051a" + readings)[0]
    found = rtl433("-R", "45", "-F", "json", "-y", f"{{{4 * len(sent) + 8}}}{sent}aa")
    want = {"model": "emonTx-Energy", "node": 5, "ct1": 300, "ct2": 100, "batt_Vrms": 242.58,
            "pulse": 1, "mic": "CRC"}
    if len(found) != 1 or any(found[0].get(k) != v for k, v in want.items()):
        failures.append(f"rfm12-emontx {sent}: rtl_433 -R 45 gives {found}")
    # One wrong bit, and neither decodes.
    spoiled = sent[:-6] + ("0" if sent[-6] != "0" else "1") + sent[-5:]
    if rtl433("-R", "45", "-F", "json", "-y", f"{{{4 * len(sent) + 8}}}{spoiled}aa"):
        failures.append("rfm12-emontx: rtl_433 decodes a frame with a wrong bit")
    print("wmbus-c by rtl_433 -R 104, rfm12-emontx by -R 45")
    return report(failures)


def report(failures):
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    checks = {"crccheck": check_crccheck, "gnuradio": check_gnuradio, "rtl433": check_rtl433}
    sys.exit(checks[sys.argv[1]](sys.argv[2]))
