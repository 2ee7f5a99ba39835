"""The GNU Radio blocks in real flowgraphs of Debian's GNU Radio."""

import random
import time

import numpy
import pytest

gr = pytest.importorskip("gnuradio.gr")
pmt = pytest.importorskip("pmt")
from gnuradio import blocks, channels, digital  # noqa: E402

import radioframe  # noqa: E402
from gnuradio import radioframe as grf  # noqa: E402


def pdu(body):
    return pmt.cons(pmt.make_dict(), pmt.init_u8vector(len(body), list(body)))


def wait_for(condition, seconds=20):
    end = time.monotonic() + seconds
    while not condition() and time.monotonic() < end:
        time.sleep(0.01)
    return condition()


def encoded(bodies):
    """The stream frame_encoder writes for the bodies, and its length tags."""
    tb = gr.top_block()
    encoder = grf.frame_encoder()
    sink = blocks.vector_sink_b()
    tb.connect(encoder, sink)
    expected = sum(len(radioframe.build(body)) for body in bodies)
    tb.start()
    for body in bodies:
        encoder._post(pmt.intern("pdus"), pdu(body))
    assert wait_for(lambda: len(sink.data()) >= expected)
    tb.stop()
    tb.wait()
    tags = [(tag.offset, pmt.to_python(tag.value)) for tag in sink.tags()]
    return numpy.array(sink.data(), dtype=numpy.uint8), tags


def frames_of(decoder_messages):
    frames = []
    for message in decoder_messages:
        meta = pmt.to_python(pmt.car(message))
        meta["payload"] = bytes(pmt.u8vector_elements(pmt.cdr(message)))
        frames.append(meta)
    return frames


def decode_stream(tb, decoder, expected):
    """Runs the flowgraph and returns the frames that decoder sent: the
    `expected` number of them arrive on their own time, and a moment more
    shows any sent twice."""
    debug = blocks.message_debug()
    tb.msg_connect(decoder, "frames", debug, "store")
    tb.run()
    wait_for(lambda: debug.num_messages() >= expected)
    time.sleep(0.3)
    return frames_of(debug.get_message(i) for i in range(debug.num_messages()))


def test_frame_encoder_writes_what_build_prints():
    rng = random.Random(5)
    bodies = [bytes([n]) + rng.randbytes(n) for n in (11, 0, 40, 3)]
    bits, tags = encoded(bodies)
    sent = "".join(radioframe.build(body) for body in bodies)
    assert "".join(map(str, bits)) == sent
    starts = numpy.cumsum([0] + [len(radioframe.build(b)) for b in bodies])
    assert tags == [(int(at), len(radioframe.build(b))) for at, b in zip(starts, bodies)]


def test_frame_decoder_sends_every_frame_good_and_bad():
    rng = random.Random(6)
    good = radioframe.build(b"\x0b" + bytes(range(11)))
    bad = list(radioframe.build(b"\x02hi"))
    bad[80] = "1" if bad[80] == "0" else "0"
    text = "0110" * 20 + good + "1" * 30 + "".join(bad) + "0" * 50 + good[:200]
    bits = numpy.frombuffer(text.encode(), dtype=numpy.uint8) - ord("0")
    tb = gr.top_block()
    decoder = grf.frame_decoder(preamble_bits=8, sync_errors=0)
    tb.connect(blocks.vector_source_b(bits.tolist()), decoder)
    expected = radioframe.scan(text)
    frames = decode_stream(tb, decoder, len(expected))
    assert [f["offset"] for f in frames] == [f.offset for f in expected]
    assert [f["valid"] for f in frames[:2]] == [True, False]
    for got, frame in zip(frames, expected):
        assert got["payload"] == frame.payload
        for key in ("valid", "truncated", "length_byte", "check_received", "check_computed",
                    "sync_errors", "preamble_bits", "bytes"):  # fmt: skip
            assert got[key] == getattr(frame, key), key


def test_frames_through_gfsk_and_a_noisy_channel_arrive_once_and_valid():
    rng = random.Random(7)
    bodies = [bytes([n]) + rng.randbytes(n) for n in [rng.randrange(1, 40) for _ in range(30)]]
    bits, tags = encoded(bodies)
    starts = [at for at, _ in tags] + [len(bits)]
    # Random gaps of random bits between the frames, and around them.
    stream = [rng.getrandbits(1) for _ in range(400)]
    for begin, end in zip(starts, starts[1:]):
        stream += bits[begin:end].tolist()
        stream += [rng.getrandbits(1) for _ in range(rng.randrange(40, 600))]
    stream += [rng.getrandbits(1) for _ in range(400)]

    tb = gr.top_block()
    source = blocks.vector_source_b(stream)
    modulator = digital.gfsk_mod(samples_per_symbol=8, do_unpack=False)
    channel = channels.channel_model(noise_voltage=0.05, noise_seed=11)
    demodulator = digital.gfsk_demod(samples_per_symbol=8)
    decoder = grf.frame_decoder()
    tb.connect(source, modulator, channel, demodulator, decoder)
    frames = decode_stream(tb, decoder, len(bodies))
    assert [f["valid"] for f in frames] == [True] * len(bodies)
    valid = frames
    assert [f["payload"] for f in valid] == [body[1:] for body in bodies]
    assert [f["length_byte"] for f in valid] == [body[0] for body in bodies]
