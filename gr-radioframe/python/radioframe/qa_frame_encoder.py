"""frame_encoder in real flowgraphs of Debian's GNU Radio."""

import random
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
