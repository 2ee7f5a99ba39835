"""frame_decoder in real flowgraphs of Debian's GNU Radio."""

import random
import time

import numpy
import pmt
import pytest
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
    ]
    for message in wrong:
        decoder._post(pmt.intern("settings"), message)
    # Messages are handled in order: once the last one took effect, every
    # wrong one before it was seen.
    decoder._post(pmt.intern("settings"), settings_dict(after_sync=True))
    assert wait_for(lambda: decoder.after_sync())
    tb.stop()
    tb.wait()
    assert (decoder.preamble_bits(), decoder.sync_errors()) == (8, 0)
    logged = capfd.readouterr()
    assert (logged.out + logged.err).count("it is ignored") == len(wrong)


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
