"""The GNU Radio decoder block against GNU Radio's own nearest chain, in one run.

A vector source of 10^7 unpacked bits feeds, once with typical frames (a
length byte of 11) one after another, once with one such frame in every
10 000 bits, the rest random:
  frame_decoder             every frame as a PDU: de-whitened, checked,
                            descrambled;
  correlate_access_code_tag_bb on the sync word, then tags_to_pdu_b
                            GNU Radio's framing alone: a PDU of the 14 bytes'
                            bits behind each sync word, nothing decoded.
  vector_source_b into null_sink  the stream alone, what every chain of
                            this source costs at least.
Both chains are timed the same way: from the flowgraph's start until the
last frame's PDU has reached message_debug (tags_to_pdu_b keeps a flowgraph
from ending by itself, so neither waits for the end). Each runs five times,
alternating; the best time of each is kept.

Usage: /usr/bin/python3 bench/gnuradio_bench.py
(with PYTHONPATH=build/default/python, as bench/python.sh sets it).
"""

import os
import sys
import time

# Debian's GNU Radio logs at debug level, the correlator a line per tag.
os.environ.setdefault("GR_CONF_LOG_LOG_LEVEL", "warn")

import numpy  # noqa: E402
import pmt  # noqa: E402
from gnuradio import blocks, digital, gr, pdu  # noqa: E402

import radioframe  # noqa: E402
from gnuradio import radioframe as grf  # noqa: E402

BITS = 10**7
SYNC = "11101001110010101110100111001010"
RUNS = 5


def stream(gap=0):
    """The bits, and the number of frames in them: whole frames only, each
    behind `gap` random bits."""
    x = 7
    parts = []
    size = 0
    rng = numpy.random.default_rng(5)
    while True:
        body = []
        for _ in range(12):
            x = (x * 1103515245 + 12345) % 2147483648
            body.append(x // 65536 % 256)
        body[0] = 11
        part = ("".join(map(str, rng.integers(0, 2, gap))) if gap else "") + "0110" * (body[1] % 10)
        part += radioframe.build(bytes(body))
        if size + len(part) > BITS:
            break
        parts.append(part)
        size += len(part)
    text = "".join(parts)
    text += "0" * (BITS - len(text))
    bits = (numpy.frombuffer(text.encode(), dtype=numpy.uint8) - ord("0")).tolist()
    return bits, len(parts)


def timed_once(bits, frames, make_chain):
    tb = gr.top_block()
    source = blocks.vector_source_b(bits)
    debug = blocks.message_debug()
    first, last, port = make_chain(tb)
    tb.connect(source, first)
    tb.msg_connect(last, port, debug, "store")
    start = time.perf_counter()
    tb.start()
    deadline = start + 120
    while debug.num_messages() < frames and time.perf_counter() < deadline:
        time.sleep(0.0005)
    elapsed = time.perf_counter() - start
    count = debug.num_messages()
    tb.stop()
    tb.wait()
    return elapsed, count


def stream_alone(bits):
    """The source into a null sink, until the sink has read every bit."""
    tb = gr.top_block()
    sink = blocks.null_sink(1)
    tb.connect(blocks.vector_source_b(bits), sink)
    start = time.perf_counter()
    tb.start()
    while sink.nitems_read(0) < len(bits):
        time.sleep(0.0005)
    elapsed = time.perf_counter() - start
    tb.stop()
    tb.wait()
    return elapsed


def decoder_chain(tb):
    decoder = grf.frame_decoder(preamble_bits=8, sync_errors=0)
    return decoder, decoder, "frames"


def gnuradio_chain(tb):
    correlate = digital.correlate_access_code_tag_bb(SYNC, 0, "sync")
    to_pdu = pdu.tags_to_pdu_b(pmt.intern("sync"), pmt.intern("end"), 14 * 8, 1.0, [], False, 0, 0.0)
    tb.connect(correlate, to_pdu)
    return correlate, to_pdu, "pdus"


def main():
    print("| flowgraph, 10^7 bits | frames | time | rate | against GNU Radio's chain |")
    print("|---|---:|---:|---:|---:|")
    for name, gap in (("back to back", 0), ("one in 10 000 bits", 10_000 - 177)):
        bits, frames = stream(gap)
        ours, theirs, alone = [], [], []
        for _ in range(RUNS):
            ours.append(timed_once(bits, frames, decoder_chain))
            theirs.append(timed_once(bits, frames, gnuradio_chain))
            alone.append(stream_alone(bits))
        (ours_time, ours_count), (theirs_time, theirs_count) = min(ours), min(theirs)
        print(f"| frame_decoder, frames {name} | {ours_count} of {frames} | {ours_time * 1e3:.1f} ms | "
              f"{BITS / ours_time / 1e6:.0f} Mbit/s | {ours_time / theirs_time:.3f} of its time |")
        print(f"| correlate_access_code_tag_bb + tags_to_pdu_b, the same | {theirs_count} of {frames} | "
              f"{theirs_time * 1e3:.1f} ms | {BITS / theirs_time / 1e6:.0f} Mbit/s | - |")
        print(f"| vector_source_b into null_sink, the same bits | - | {min(alone) * 1e3:.1f} ms | "
              f"{BITS / min(alone) / 1e6:.0f} Mbit/s | {min(alone) / theirs_time:.3f} of its time |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
