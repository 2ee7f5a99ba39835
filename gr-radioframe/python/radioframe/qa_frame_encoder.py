"""frame_encoder in real flowgraphs of Debian's GNU Radio."""

import os
import random
import re
import subprocess
import time

import numpy
import pmt
import pytest
from gnuradio import blocks, channels, digital, gr

import radioframe
from gnuradio import radioframe as grf


def pdu(data):
    return pmt.cons(pmt.make_dict(), pmt.init_u8vector(len(data), list(data)))


def wait_for(condition, seconds=20):
    end = time.monotonic() + seconds
    while not condition() and time.monotonic() < end:
        time.sleep(0.01)
    return condition()


def idle(n):
    return "01" * (n // 2) + "0" * (n % 2)


def encoded(messages, expected_bits, settle=0.0, **settings):
    """The stream frame_encoder writes for the messages, and its tags."""
    tb = gr.top_block()
    encoder = grf.frame_encoder(**settings)
    sink = blocks.vector_sink_b()
    tb.connect(encoder, sink)
    tb.start()
    for message in messages:
        encoder._post(pmt.intern("pdus"), message)
    assert wait_for(lambda: len(sink.data()) >= expected_bits)
    time.sleep(settle)
    tb.stop()
    tb.wait()
    tags = [(tag.offset, pmt.symbol_to_string(tag.key), pmt.to_python(tag.value)) for tag in sink.tags()]
    return "".join(map(str, sink.data())), tags


@pytest.mark.parametrize("full_body, idle_bits", [(False, grf.DEFAULT_IDLE_BITS), (True, 0), (False, 7)])
def test_each_pdu_is_a_tagged_burst_of_what_build_prints(full_body, idle_bits):
    rng = random.Random(5)
    payloads = [rng.randbytes(n) for n in (11, 3, 255, 40)]
    bursts = [idle(idle_bits) + radioframe.build(bytes([len(p)]) + p) + idle(idle_bits) for p in payloads]
    messages = [pdu(bytes([len(p)]) + p if full_body else p) for p in payloads]
    text, tags = encoded(messages, sum(map(len, bursts)), full_body=full_body, idle_bits=idle_bits)
    assert text == "".join(bursts)
    want = []
    at = 0
    for burst in bursts:
        want += [(at, "tx_sob", True), (at, "packet_len", len(burst)), (at + len(burst) - 1, "tx_eob", True)]
        at += len(burst)
    assert sorted(tags) == sorted(want)


@pytest.mark.parametrize(
    "full_body, refused",
    [
        (False, [b"", b"ab", bytes(256)]),
        (True, [b"", b"\x05abc", b"\x02ab", bytes([255]) + bytes(256)]),
    ],
)
def test_pdus_that_make_no_whole_frame_are_refused_with_a_warning(full_body, refused, capfd):
    good = b"\x03abc" if full_body else b"abc"
    messages = [pdu(data) for data in refused] + [pmt.intern("not a pdu"), pdu(good)]
    burst = radioframe.build(b"\x03abc")
    # Time for the refused ones to show, had they been written.
    text, _ = encoded(messages, len(burst), settle=0.3, full_body=full_body, idle_bits=0)
    assert text == burst
    # GNU Radio's logger writes to standard output or error, as configured.
    logged = capfd.readouterr()
    assert (logged.out + logged.err).count("a PDU is refused") == len(refused) + 1


def test_the_idle_fill_changes_while_running():
    tb = gr.top_block()
    encoder = grf.frame_encoder(idle_bits=4)
    sink = blocks.vector_sink_b()
    tb.connect(encoder, sink)
    tb.start()
    encoder._post(pmt.intern("pdus"), pdu(b"abc"))
    frame = radioframe.build(b"\x03abc")
    assert wait_for(lambda: len(sink.data()) >= len(frame) + 8)
    encoder.set_idle_bits(10)
    encoder._post(pmt.intern("pdus"), pdu(b"abc"))
    assert wait_for(lambda: len(sink.data()) >= 2 * len(frame) + 28)
    tb.stop()
    tb.wait()
    assert "".join(map(str, sink.data())) == idle(4) + frame + idle(4) + idle(10) + frame + idle(10)
    with pytest.raises(ValueError):
        encoder.set_idle_bits(-1)


def test_what_the_decoder_sends_the_encoder_takes():
    # Frames found by one decoder go into the encoder unchanged, through GFSK
    # and back into a second decoder: the same payloads, back to back.
    rng = random.Random(9)
    payloads = [rng.randbytes(rng.randrange(3, 60)) for _ in range(50)]
    text = "".join(radioframe.build(bytes([len(p)]) + p) + "1" * rng.randrange(100) for p in payloads)
    tb = gr.top_block()
    first, encoder, second = grf.frame_decoder(), grf.frame_encoder(), grf.frame_decoder()
    debug = blocks.message_debug()
    tb.connect(blocks.vector_source_b([int(c) for c in text]), first)
    tb.msg_connect(first, "frames", encoder, "pdus")
    tb.connect(encoder, digital.gfsk_mod(samples_per_symbol=8, do_unpack=False),
               channels.channel_model(noise_voltage=0.05, noise_seed=3),
               digital.gfsk_demod(samples_per_symbol=8), second)
    tb.msg_connect(second, "frames", debug, "store")
    tb.start()
    wait_for(lambda: debug.num_messages() >= len(payloads))
    tb.stop()
    tb.wait()
    got = [bytes(pmt.u8vector_elements(pmt.cdr(debug.get_message(i)))) for i in range(debug.num_messages())]
    assert got == payloads


# --- frames under a format ------------------------------------------------

CUSTOM = "cc1101,sync={24}b5c3a9,length=fixed:12,check=CRC-32,check-order=low-first"
# Each format's preamble and sync bits, whitening, length rule and GNU Radio
# crc_check's parameters for its check (width, poly, init, xorout, reflected,
# low byte first).
FORMATS = {
    "cc1101": (64, "pn9", "byte", (16, 0x8005, 0xFFFF, 0, False, False)),
    "sx1231": (40, "pn9-ccitt", "byte", (16, 0x1021, 0x1D0F, 0xFFFF, False, False)),
    "wmbus-c": (48, "none", "byte+check", (16, 0x3D65, 0, 0xFFFF, False, False)),
    CUSTOM: (56, "pn9", "fixed", (32, 0x04C11DB7, 0xFFFFFFFF, 0xFFFFFFFF, True, True)),
}


def built(format_text, bodies):
    """The bits of each body's frame, as `radioframe build --format` prints them."""
    done = subprocess.run([os.environ["RADIOFRAME_PROGRAM"], "build", "--format", format_text,
                           *[body.hex() for body in bodies]], capture_output=True, text=True, check=True)  # fmt: skip
    return done.stdout.split()


def packed(bits):
    return bytes(int(bits[i : i + 8], 2) for i in range(0, len(bits), 8))


def dewhitened(data, whitening):
    """`data` XORed with PN9 by GNU Radio's additive scrambler (mask 0x21,
    seed 0x1FF, 8 bits a byte); for the CCITT order, each byte reversed on
    the way in and out."""
    if whitening == "none":
        return data
    rev = (lambda b: int(f"{b:08b}"[::-1], 2)) if whitening == "pn9-ccitt" else (lambda b: b)
    tb = gr.top_block()
    sink = blocks.vector_sink_b()
    tb.connect(blocks.vector_source_b([rev(b) for b in data]), digital.additive_scrambler_bb(0x21, 0x1FF, 8, 0, 8),
               sink)  # fmt: skip
    tb.run()
    return bytes(rev(b) for b in sink.data())


def crc_check_passes(frames, parameters):
    """The frames that GNU Radio's crc_check sends to its port ok."""
    width, poly, init, xorout, reflected, low_first = parameters
    tb = gr.top_block()
    check = digital.crc_check(width, poly, init, xorout, reflected, reflected, low_first, True, 0)
    ok, fail = blocks.message_debug(), blocks.message_debug()
    tb.msg_connect((check, "ok"), (ok, "store"))
    tb.msg_connect((check, "fail"), (fail, "store"))
    tb.start()
    for data in frames:
        check.to_basic_block()._post(pmt.intern("in"), pdu(data))
    wait_for(lambda: ok.num_messages() + fail.num_messages() == len(frames))
    tb.stop()
    tb.wait()
    return [bytes(pmt.u8vector_elements(pmt.cdr(ok.get_message(i)))) for i in range(ok.num_messages())]


def payloads_for(format_text, rng):
    if format_text == CUSTOM:
        return [rng.randbytes(12) for _ in range(5)]
    return [rng.randbytes(n) for n in (0, 1, 9, 60, 200)]


@pytest.mark.parametrize("format_text", list(FORMATS), ids=["cc1101", "sx1231", "wmbus-c", "custom"])
def test_bursts_under_a_format_pass_gnu_radios_own_check(format_text):
    head, whitening, length, parameters = FORMATS[format_text]
    payloads = payloads_for(format_text, random.Random(head))
    counted = 2 if length == "byte+check" else 0
    bodies = [p if length == "fixed" else bytes([len(p) + counted]) + p for p in payloads]
    frames = built(format_text, bodies)
    text, tags = encoded([pdu(p) for p in payloads], sum(len(f) + 16 for f in frames), idle_bits=8,
                         format=format_text)  # fmt: skip
    # Exactly the frames of radioframe build, between the idle bits.
    assert text == "".join(idle(8) + f + idle(8) for f in frames)
    assert [t for t in tags if t[1] == "packet_len"][-1][2] == len(frames[-1]) + 16
    # GNU Radio's scrambler gives back the bodies, and its crc_check passes them.
    plain = [dewhitened(packed(f[head:]), whitening) for f in frames]
    assert [p[: len(b)] for p, b in zip(plain, bodies)] == bodies
    assert crc_check_passes(plain, parameters) == [p[: len(p) - parameters[0] // 8] for p in plain]
    spoiled = bytes([plain[-1][0] ^ 0x10]) + plain[-1][1:]
    assert crc_check_passes([spoiled], parameters) == []


@pytest.mark.parametrize("format_text", list(FORMATS), ids=["cc1101", "sx1231", "wmbus-c", "custom"])
def test_the_decoder_takes_back_what_the_encoder_sends_under_a_format(format_text):
    # Through GFSK and a noisy channel, and with the whole body in the PDU.
    payloads = payloads_for(format_text, random.Random(7)) * 4
    length = FORMATS[format_text][2]
    counted = 2 if length == "byte+check" else 0
    tb = gr.top_block()
    encoder = grf.frame_encoder(full_body=True, format=format_text)
    decoder = grf.frame_decoder(format=format_text)
    debug = blocks.message_debug()
    tb.connect(encoder, digital.gfsk_mod(samples_per_symbol=8, do_unpack=False),
               channels.channel_model(noise_voltage=0.05, noise_seed=3),
               digital.gfsk_demod(samples_per_symbol=8), decoder)  # fmt: skip
    tb.msg_connect(decoder, "frames", debug, "store")
    tb.start()
    for p in payloads:
        encoder._post(pmt.intern("pdus"), pdu(p if length == "fixed" else bytes([len(p) + counted]) + p))
    # A frame more pushes the last one out of the modulator's filters.
    encoder._post(pmt.intern("pdus"), pdu(payloads[0] if length == "fixed" else bytes([counted])))
    wait_for(lambda: debug.num_messages() >= len(payloads))
    tb.stop()
    tb.wait()
    got = [pmt.to_python(pmt.car(debug.get_message(i))) for i in range(debug.num_messages())]
    assert [bytes(pmt.u8vector_elements(pmt.cdr(debug.get_message(i)))) for i in range(len(payloads))] == payloads
    assert all(meta["valid"] for meta in got[: len(payloads)])


def test_the_format_changes_while_running_from_the_next_pdu_on():
    tb = gr.top_block()
    encoder = grf.frame_encoder(idle_bits=0)
    sink = blocks.vector_sink_b()
    tb.connect(encoder, sink)
    tb.start()
    encoder._post(pmt.intern("pdus"), pdu(b"abc"))
    frames = [radioframe.build(b"\x03abc")] + built("sx1231", [b"\x03abc"])
    assert wait_for(lambda: len(sink.data()) >= len(frames[0]))
    encoder.set_format("sx1231")
    encoder._post(pmt.intern("pdus"), pdu(b"abc"))
    assert wait_for(lambda: len(sink.data()) >= len(frames[0]) + len(frames[1]))
    # A format that does not parse is refused, and the one there was kept.
    with pytest.raises(ValueError, match=re.escape("frame_encoder: format 'sync={7}7f': sync: 8 to 64 bits")):
        encoder.set_format("sync={7}7f")
    assert encoder.format() == "sx1231"
    encoder._post(pmt.intern("pdus"), pdu(b"abc"))
    assert wait_for(lambda: len(sink.data()) >= len(frames[0]) + 2 * len(frames[1]))
    tb.stop()
    tb.wait()
    assert "".join(map(str, sink.data())) == frames[0] + frames[1] + frames[1]
    with pytest.raises(ValueError, match="nearest"):
        grf.frame_encoder(format="check=CRC-16/CMX")


@pytest.mark.parametrize(
    "format_text, full_body, refused, good, body",
    [
        (CUSTOM, False, [bytes(11), bytes(13)], bytes(12), bytes(12)),
        ("cc1101", True, [b"", b"\x03ab", b"\x01ab"], b"\x02ab", b"\x02ab"),
        ("wmbus-c", False, [bytes(254)], bytes(253), b"\xff" + bytes(253)),
        ("wmbus-c", True, [b"\x02ab", b"\x03ab"], b"\x04ab", b"\x04ab"),
    ],
    ids=["fixed length", "length byte", "byte+check too long", "byte+check length byte"],
)
def test_pdus_that_make_no_frame_under_the_format_are_refused(format_text, full_body, refused, good, body, capfd):
    # `good`, the PDU behind the refused ones, is the frame of `body`.
    frame = built(format_text, [body])[0]
    text, _ = encoded([pdu(data) for data in refused] + [pdu(good)], len(frame), settle=0.3, idle_bits=0,
                      full_body=full_body, format=format_text)  # fmt: skip
    assert text == frame
    logged = capfd.readouterr()
    assert (logged.out + logged.err).count("a PDU is refused") == len(refused)
