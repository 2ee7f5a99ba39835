"""The GNU Radio decoder block against GNU Radio's own nearest chain, in one run.

A vector source of 10^7 unpacked bits feeds, once with typical frames (a
length byte of 11) one after another, once with one such frame in every
10 000 bits, the rest random:
  frame_decoder             every frame as a PDU: de-whitened, checked,
                            descrambled;
  correlate_access_code_tag_bb on the sync word, then tags_to_pdu_b
                            GNU Radio's framing alone: a PDU of the 14 bytes'
                            bits behind each sync word, nothing decoded.
Each flowgraph runs three times; the best time is kept.

Usage: /usr/bin/python3 bench/gnuradio_bench.py
(with PYTHONPATH=build/default/python, as bench/python.sh sets it).
"""

import os
import sys
import time

# Debian's GNU Radio logs at debug level, the correlator a line per tag.
os.environ.setdefault("GR_CONF_LOG_LOG_LEVEL", "warn")

import numpy
import pmt
from gnuradio import blocks, digital, gr, pdu

import radioframe
from gnuradio import radioframe as grf

BITS = 10**7
SYNC = "11101001110010101110100111001010"


def stream(gap=0):
    x = 7
    parts = []
    rng = numpy.random.default_rng(5)
    while sum(map(len, parts)) < BITS:
        if gap:
            parts.append("".join(map(str, rng.integers(0, 2, gap))))
        body = []
        for _ in range(12):
            x = (x * 1103515245 + 12345) % 2147483648
            body.append(x // 65536 % 256)
        body[0] = 11
        parts.append("0110" * (body[1] % 10) + radioframe.build(bytes(body)))
    text = "".join(parts)[:BITS]
    return (numpy.frombuffer(text.encode(), dtype=numpy.uint8) - ord("0")).tolist()


def timed(bits, make_chain):
    best = None
    for _ in range(3):
        tb = gr.top_block()
        source = blocks.vector_source_b(bits)
        debug = blocks.message_debug()
        first, last, port = make_chain(tb)
        tb.connect(source, first)
        tb.msg_connect(last, port, debug, "store")
        start = time.perf_counter()
        tb.run()
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
        count = debug.num_messages()
    return best, count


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
        bits = stream(gap)
        ours, frames = timed(bits, decoder_chain)
        theirs, pdus = timed(bits, gnuradio_chain)
        print(f"| frame_decoder, frames {name} | {frames} | {ours * 1e3:.0f} ms | "
              f"{BITS / ours / 1e6:.0f} Mbit/s | {ours / theirs:.2f}x its time |")
        print(f"| correlate_access_code_tag_bb + tags_to_pdu_b, the same | {pdus} | {theirs * 1e3:.0f} ms | "
              f"{BITS / theirs / 1e6:.0f} Mbit/s | - |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
