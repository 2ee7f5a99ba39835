"""The GNU Radio decoder block against GNU Radio's own nearest chain, in one run.

A vector source of 10^7 unpacked bits (the typical captures of
bench/batch.sh, one after another) feeds
  frame_decoder             every frame as a PDU: de-whitened, checked,
                            descrambled;
  correlate_access_code_tag_bb on the sync word, then tags_to_pdu_b
                            GNU Radio's framing alone: a PDU of the 14 bytes'
                            bits behind each sync word, nothing decoded.
Each flowgraph runs three times; the best time is kept.

Usage: /usr/bin/python3 bench/gnuradio_bench.py
(with PYTHONPATH=build/default/python, as bench/python.sh sets it).
"""

import sys
import time

import numpy
import pmt
from gnuradio import blocks, digital, gr, pdu

import radioframe
from gnuradio import radioframe as grf

BITS = 10**7
SYNC = "11101001110010101110100111001010"


def stream():
    x = 7
    parts = []
    while sum(map(len, parts)) < BITS:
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
    # Debian's GNU Radio logs at debug level: one line per tag unless told not to.
    correlate.set_log_level("info")
    to_pdu = pdu.tags_to_pdu_b(pmt.intern("sync"), pmt.intern("end"), 14 * 8, 1.0, [], False, 0, 0.0)
    tb.connect(correlate, to_pdu)
    return correlate, to_pdu, "pdus"


def main():
    bits = stream()
    ours, frames = timed(bits, decoder_chain)
    theirs, pdus = timed(bits, gnuradio_chain)
    print(f"{BITS} unpacked bits from a vector source; {frames} frames, {pdus} PDUs")
    print()
    print("| flowgraph | time | rate | against GNU Radio's chain |")
    print("|---|---:|---:|---:|")
    print(f"| frame_decoder | {ours * 1e3:.0f} ms | {BITS / ours / 1e6:.0f} Mbit/s | {ours / theirs:.2f}x its time |")
    print(f"| correlate_access_code_tag_bb + tags_to_pdu_b | {theirs * 1e3:.0f} ms | "
          f"{BITS / theirs / 1e6:.0f} Mbit/s | - |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
