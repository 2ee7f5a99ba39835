"""frame_decoder in real flowgraphs of Debian's GNU Radio."""

import os
import random
import re
import subprocess
import threading
import time

import numpy
import pmt
import pytest
from crccheck import crc
from gnuradio import blocks, channels, digital, gr

import radioframe
from gnuradio import radioframe as grf

KEYS = ("offset", "valid", "truncated", "bytes", "length_byte", "check_received", "check_computed",
        "sync_errors", "preamble_bits")  # fmt: skip


def unpacked(text):
    return (numpy.frombuffer(text.encode(), dtype=numpy.uint8) - ord("0")).tolist()


def frames_of(debug):
    frames = []
    for i in range(debug.num_messages()):
        message = debug.get_message(i)
        meta = pmt.to_python(pmt.car(message))
        meta["payload"] = bytes(pmt.u8vector_elements(pmt.cdr(message)))
        frames.append(meta)
    return frames


# The settings of the tests that do not change them, given to both sides.
FIXED = {"preamble_bits": 8, "sync_errors": 0}


def expected(text, **settings):
    found = radioframe.scan(text, **(settings or FIXED))
    return [{**{key: getattr(f, key) for key in KEYS}, "payload": f.payload} for f in found]


def wait_for(condition, seconds=20):
    end = time.monotonic() + seconds
    while not condition() and time.monotonic() < end:
        time.sleep(0.01)
    return condition()


def flowgraph(source, decoder):
    tb = gr.top_block()
    debug = blocks.message_debug()
    tb.connect(source, decoder)
    tb.msg_connect(decoder, "frames", debug, "store")
    return tb, debug


GOOD = radioframe.build(b"\x0b" + bytes(range(11)))
BAD = GOOD[:80] + ("1" if GOOD[80] == "0" else "0") + GOOD[81:]
# A good frame, a bad one, and one the stream ends inside.
STREAM = "0110" * 20 + GOOD + "1" * 30 + BAD + "0" * 50 + GOOD[:150]


def test_every_frame_is_sent_as_scan_finds_it_and_the_last_before_the_run_ends():
    # Ten runs, each read as soon as run() returns: the truncated frame at the
    # end must be there every time, not sent while the blocks downstream stop.
    want = expected(STREAM)
    assert [f["valid"] for f in want] == [True, False, False] and want[-1]["truncated"]
    for _ in range(10):
        tb, debug = flowgraph(blocks.vector_source_b(unpacked(STREAM)), grf.frame_decoder(**FIXED))
        tb.run()
        assert frames_of(debug) == want


def test_a_restart_starts_afresh():
    source = blocks.vector_source_b(unpacked(STREAM))
    tb, debug = flowgraph(source, grf.frame_decoder(**FIXED))
    tb.run()
    source.rewind()
    tb.run()
    want = expected(STREAM)
    assert frames_of(debug) == want + want


def test_frames_in_pieces_of_every_size_and_a_stream_that_ends_cleanly():
    # A stream of many frames passes through buffers of many sizes; the
    # last frame ends with the stream.
    rng = random.Random(3)
    text = "".join(rng.choice(["", "01" * rng.randrange(40), "1" * 7]) + radioframe.build(
        bytes([n]) + rng.randbytes(n)) for n in [rng.randrange(3, 256) for _ in range(300)])
    tb, debug = flowgraph(blocks.vector_source_b(unpacked(text)), grf.frame_decoder(**FIXED))
    tb.run()
    got = frames_of(debug)
    assert got == expected(text)
    assert len(got) == 300 and all(f["valid"] for f in got)


# A frame behind a preamble of 4 bits, and one whose sync word has a bit flipped.
SHORT_PREAMBLE = "1111" + GOOD[28:]
SYNC_FLIPPED = GOOD[:40] + ("1" if GOOD[40] == "0" else "0") + GOOD[41:]


@pytest.mark.parametrize(
    "frame, start, change, setting",
    [
        (SHORT_PREAMBLE, {"preamble_bits": 8}, lambda d: d.set_preamble_bits(4), {"preamble_bits": 4}),
        (SYNC_FLIPPED, {"sync_errors": 0}, lambda d: d.set_sync_errors(1), {"sync_errors": 1}),
        (SHORT_PREAMBLE, {"preamble_bits": 8}, "message", {"preamble_bits": 4}),
        (SYNC_FLIPPED, {"sync_errors": 0}, "message", {"sync_errors": 1}),
    ],
    ids=["set_preamble_bits", "set_sync_errors", "preamble_bits message", "sync_errors message"],
)
def test_settings_change_while_the_flowgraph_runs(frame, start, change, setting):
    text = "0" * 64 + frame + "0" * 64
    assert expected(text, **start) == [] and len(expected(text, **setting)) == 1
    decoder = grf.frame_decoder(**start)
    tb, debug = flowgraph(blocks.vector_source_b(unpacked(text), repeat=True), decoder)
    tb.start()
    time.sleep(0.3)
    assert debug.num_messages() == 0
    if change == "message":
        decoder._post(pmt.intern("settings"), settings_dict(**setting))
    else:
        change(decoder)
    assert wait_for(lambda: debug.num_messages() >= 3)
    tb.stop()
    tb.wait()
    frames = frames_of(debug)
    assert all(f["valid"] and f["payload"] == bytes(range(11)) for f in frames)
    # Each is one turn of the repeated stream later than the one before.
    assert len({b["offset"] - a["offset"] for a, b in zip(frames, frames[1:])}) == 1


def test_settings_out_of_range_are_refused():
    decoder = grf.frame_decoder()
    for call in (
        lambda: grf.frame_decoder(preamble_bits=grf.SCAN_MAX_PREAMBLE_BITS + 1),
        lambda: grf.frame_decoder(sync_errors=-1),
        lambda: decoder.set_preamble_bits(-1),
        lambda: decoder.set_sync_errors(grf.SCAN_MAX_SYNC_ERRORS + 1),
    ):
        with pytest.raises(ValueError):
            call()
    decoder.set_after_sync(True)
    assert (decoder.preamble_bits(), decoder.sync_errors(), decoder.after_sync()) == (
        grf.SCAN_DEFAULT_PREAMBLE_BITS, grf.SCAN_DEFAULT_SYNC_ERRORS, True)


def settings_dict(**values):
    settings = pmt.make_dict()
    for key, value in values.items():
        settings = pmt.dict_add(settings, pmt.intern(key), pmt.to_pmt(value))
    return settings


def test_settings_messages_that_are_wrong_change_nothing(capfd):
    decoder = grf.frame_decoder(preamble_bits=8, sync_errors=0)
    tb, _ = flowgraph(blocks.vector_source_b([0] * 1000, repeat=True), decoder)
    tb.start()
    wrong = [
        pmt.intern("preamble_bits"),
        settings_dict(preamble_bits=grf.SCAN_MAX_PREAMBLE_BITS + 1),
        settings_dict(preamble_bits=4, sync_errors=-1),
        settings_dict(sync_errors="one"),
        settings_dict(after_sync=1),
        settings_dict(format=5),
        settings_dict(preamble_bits=4, format="sync={7}7f"),
    ]
    for message in wrong:
        decoder._post(pmt.intern("settings"), message)
    # Messages are handled in order: once the last one took effect, every
    # wrong one before it was seen.
    decoder._post(pmt.intern("settings"), settings_dict(after_sync=True))
    assert wait_for(lambda: decoder.after_sync())
    tb.stop()
    tb.wait()
    assert (decoder.preamble_bits(), decoder.sync_errors(), decoder.format()) == (8, 0, "default")
    logged = capfd.readouterr()
    assert (logged.out + logged.err).count("it is ignored") == len(wrong)
    assert "sync: 8 to 64 bits" in logged.out + logged.err


def test_frames_through_gfsk_and_a_noisy_channel_arrive_once_and_valid():
    rng = random.Random(7)
    payloads = [rng.randbytes(rng.randrange(3, 40)) for _ in range(30)]
    stream = [rng.getrandbits(1) for _ in range(400)]
    for payload in payloads:
        stream += unpacked(radioframe.build(bytes([len(payload)]) + payload))
        stream += [rng.getrandbits(1) for _ in range(rng.randrange(40, 600))]
    stream += [rng.getrandbits(1) for _ in range(400)]
    tb = gr.top_block()
    decoder = grf.frame_decoder()
    tb.connect(blocks.vector_source_b(stream), digital.gfsk_mod(samples_per_symbol=8, do_unpack=False),
               channels.channel_model(noise_voltage=0.05, noise_seed=11),
               digital.gfsk_demod(samples_per_symbol=8), decoder)
    debug = blocks.message_debug()
    tb.msg_connect(decoder, "frames", debug, "store")
    tb.run()
    frames = frames_of(debug)
    assert [f["valid"] for f in frames] == [True] * len(payloads)
    assert [f["payload"] for f in frames] == payloads



# --- frames under a format ------------------------------------------------

# The formats the tests use: the bits of their preamble, of their sync word
# and of their check, and the check as python3-crccheck computes it.
CUSTOM = "cc1101,sync={24}b5c3a9,length=fixed:12,check=CRC-32,check-order=low-first"
NO_CHECK = "sx1231,sync={32}2dd42dd4,check=none"
FORMATS = {
    "cc1101": (32, 32, 16, crc.Crc(16, 0x8005, 0xFFFF, False, False, 0)),
    "sx1231": (24, 16, 16, crc.Crc(16, 0x1021, 0x1D0F, False, False, 0xFFFF)),
    CUSTOM: (32, 24, 32, crc.Crc32),
    NO_CHECK: (24, 32, 0, None),
}


def built(format_text, bodies):
    """The bits of each body's frame, as `radioframe build --format` prints them."""
    done = subprocess.run([os.environ["RADIOFRAME_PROGRAM"], "build", "--format", format_text,
                           *[body.hex() for body in bodies]], capture_output=True, text=True, check=True)  # fmt: skip
    return done.stdout.split()


def bodies_for(format_text, rng, count, first=0):
    """Bodies (a length byte and the payload, or the fixed length's bytes),
    numbered from `first` in their first two payload bytes."""
    if format_text == CUSTOM:
        return [(first + i).to_bytes(2, "big") + rng.randbytes(10) for i in range(count)]
    return [bytes([n + 2]) + (first + i).to_bytes(2, "big") + rng.randbytes(n)
            for i, n in enumerate(rng.randrange(0, 80) for _ in range(count))]  # fmt: skip


def framed(format_text, bodies, rng, at=0):
    """Each body's frame behind random junk, as bit text, and the frame's
    metadata and payload as the decoder sends them, counted from bit `at`."""
    preamble, _, check_bits, model = FORMATS[format_text]
    fixed = format_text == CUSTOM
    text, want = "", []
    for body, frame in zip(bodies, built(format_text, bodies)):
        text += "".join(rng.choice("01") for _ in range(rng.randrange(1, 200)))
        check = model.calc(body) if model else None
        want.append({"offset": at + len(text) + preamble, "valid": True, "truncated": False,
                     "bytes": len(body) + check_bits // 8, "length_byte": None if fixed else body[0],
                     "check_received": check, "check_computed": check,
                     "payload": body if fixed else body[1:]})  # fmt: skip
        text += frame
    return text, want


def essentials(frames):
    keys = ("offset", "valid", "truncated", "bytes", "length_byte", "check_received", "check_computed", "payload")
    return [{key: f[key] for key in keys} for f in frames]


@pytest.mark.parametrize("format_text", list(FORMATS), ids=["cc1101", "sx1231", "custom", "no check"])
def test_frames_under_a_format_are_found_with_their_whole_check(format_text):
    rng = random.Random(len(format_text))
    text, want = framed(format_text, bodies_for(format_text, rng, 40), rng)
    text += "0" * 40
    decoder = grf.frame_decoder(preamble_bits=8, format=format_text)
    tb, debug = flowgraph(blocks.vector_source_b(unpacked(text)), decoder)
    tb.run()
    got = frames_of(debug)
    assert essentials(got) == want
    assert decoder.format() == format_text
    # The CRC-32's values above 16 bits arrive whole.
    if format_text != NO_CHECK:
        assert max(f["check_computed"] for f in got) >= 1 << (FORMATS[format_text][2] - 2)
    # Under the default format none of them is found.
    tb, debug = flowgraph(blocks.vector_source_b(unpacked(text)), grf.frame_decoder(preamble_bits=8))
    tb.run()
    assert not any(f["valid"] for f in frames_of(debug))


class gated_source(gr.sync_block):
    """Sends `bits`, and stops at each of the items `pauses` until let go."""

    def __init__(self, bits, pauses):
        gr.sync_block.__init__(self, name="gated_source", in_sig=None, out_sig=[numpy.uint8])
        self._bits = numpy.array(bits, dtype=numpy.uint8)
        self._pauses = list(pauses)
        self._sent = 0
        self._gate = threading.Semaphore(0)

    def let_go(self):
        self._gate.release()

    def work(self, input_items, output_items):
        if self._sent == len(self._bits):
            return -1
        if self._pauses and self._sent == self._pauses[0]:
            if not self._gate.acquire(timeout=0.05):
                return 0
            self._pauses.pop(0)
        end = min(self._pauses[0] if self._pauses else len(self._bits), self._sent + len(output_items[0]))
        count = end - self._sent
        output_items[0][:count] = self._bits[self._sent : end]
        self._sent = end
        return count


def run_with_changes(bits, decoder, changes):
    """Runs `bits` through `decoder`, pausing at each item of `changes` (a
    dict of the item and a call) until the decoder has scanned every item
    before it, to make the change there."""
    source = gated_source(bits, sorted(changes))
    tb, debug = flowgraph(source, decoder)
    tb.start()
    for at, change in sorted(changes.items()):
        # The decoder keeps the last item it was given unconsumed.
        assert wait_for(lambda: decoder.nitems_read(0) == at - 1)
        change(decoder)
        source.let_go()
    tb.wait()
    return frames_of(debug)


def set_format_by_message(format_text):
    def change(decoder):
        decoder._post(pmt.intern("settings"), settings_dict(format=format_text))
        assert wait_for(lambda: decoder.format() == format_text)

    return change


@pytest.mark.parametrize(
    "change", [lambda d: d.set_format("sx1231"), set_format_by_message("sx1231")], ids=["set_format", "message"]
)
def test_a_format_change_while_running_loses_no_frame(change):
    # CC1101 frames, then SX1231 frames; the format changes in the middle of
    # the last CC1101 frame. That frame is still read whole under the old
    # format, and every SX1231 frame behind it under the new one.
    rng = random.Random(11)
    first, first_want = framed("cc1101", bodies_for("cc1101", rng, 6), rng)
    second, second_want = framed("sx1231", bodies_for("sx1231", rng, 6, first=6), rng, at=len(first))
    change_at = len(first) - 50
    decoder = grf.frame_decoder(preamble_bits=8, format="cc1101")
    got = run_with_changes(unpacked(first + second + "0" * 40), decoder, {change_at: change})
    assert essentials(got) == first_want + second_want
    assert decoder.format() == "sx1231"


@pytest.mark.parametrize(
    "change", [lambda d: d.set_sync_errors(2), lambda d: d.set_preamble_bits(16)], ids=["sync_errors", "preamble_bits"]
)
def test_the_frame_being_received_when_a_setting_changes_is_kept(change):
    text = "0110" * 20 + GOOD + "1" * 30 + GOOD + "0" * 50
    change_at = len(text) - 50 - len(GOOD) // 2
    got = run_with_changes(unpacked(text), grf.frame_decoder(**FIXED), {change_at: change})
    assert got == expected(text)


def test_a_second_change_before_the_frame_in_flight_ends_sends_it_truncated():
    rng = random.Random(12)
    first, first_want = framed("cc1101", bodies_for("cc1101", rng, 3), rng)
    second, second_want = framed("sx1231", bodies_for("sx1231", rng, 3, first=3), rng, at=len(first))
    change_at = len(first) - 50
    decoder = grf.frame_decoder(preamble_bits=8, format="cc1101")
    got = run_with_changes(unpacked(first + second + "0" * 40), decoder,
                           {change_at: lambda d: d.set_format("sx1231"),
                            change_at + 10: lambda d: d.set_preamble_bits(4)})  # fmt: skip
    cut = got.pop(2)
    assert essentials(got) == first_want[:2] + second_want
    assert (cut["offset"], cut["valid"], cut["truncated"]) == (first_want[2]["offset"], False, True)
    assert first_want[2]["payload"].startswith(cut["payload"])


def test_a_format_that_does_not_parse_is_refused_and_the_old_one_kept():
    for text, message in [
        ("sync={7}7f", "sync: 8 to 64 bits"),
        ("cc1101,colour=red", "the keys are preamble, sync"),
        ("check=CRC-16/CMX", "nearest"),
        ("sync={12}d391", "sync"),
    ]:
        with pytest.raises(ValueError, match=re.escape(message)):
            grf.frame_decoder(format=text)
        decoder = grf.frame_decoder(format="sx1231")
        with pytest.raises(ValueError, match=re.escape(message)):
            decoder.set_format(text)
        assert decoder.format() == "sx1231"
        assert message in grf.format_error(text)
    assert grf.format_error("cc1101,sync={16}d391") == ""
