"""frame_decoder: every frame in a stream of unpacked bits, as PDUs."""

import numpy
import pmt
from gnuradio import gr

import radioframe


# The metadata's keys, made once: a PMT call costs about a microsecond, and
# each frame takes twenty of them.
_KEYS = [
    pmt.intern(key)
    for key in (
        "offset", "valid", "truncated", "bytes", "length_byte",
        "check_received", "check_computed", "sync_errors", "preamble_bits",
    )
]  # fmt: skip
_FRAMES = pmt.intern("frames")


def frame_metadata(frame, offset):
    """The metadata dict of a frame's PDU, `offset` in stream items."""
    long, nil, add = pmt.from_long, pmt.PMT_NIL, pmt.dict_add
    length_byte, received, computed = frame.length_byte, frame.check_received, frame.check_computed
    values = (
        pmt.from_uint64(offset),
        pmt.PMT_T if frame.valid else pmt.PMT_F,
        pmt.PMT_T if frame.truncated else pmt.PMT_F,
        long(frame.bytes),
        nil if length_byte is None else long(length_byte),
        nil if received is None else long(received),
        nil if computed is None else long(computed),
        long(frame.sync_errors),
        long(frame.preamble_bits),
    )
    meta = pmt.make_dict()
    for key, value in zip(_KEYS, values):
        meta = add(meta, key, value)
    return meta


class frame_decoder(gr.sync_block):
    """Finds every frame in a stream of unpacked bits (uint8, 0 or 1, as
    digital.binary_slicer_fb or digital.gfsk_demod give) and sends each as a
    PDU on the message port `frames`: the metadata dict holds the frame's
    offset (the stream item of the sync word's first bit), valid, truncated,
    bytes, length_byte, check_received, check_computed (None when not
    received), sync_errors and preamble_bits; the vector holds the payload as
    u8vector. Frames that fail their check are sent too, with valid false;
    the frame a stream ends inside is sent when the flowgraph stops, as
    truncated.

    preamble_bits (0 to 32): the alternating bits needed before the sync
    word. sync_errors (0 to 4): the bits of the sync word that may differ.
    """

    def __init__(self, preamble_bits=8, sync_errors=0):
        gr.sync_block.__init__(self, name="radioframe_frame_decoder", in_sig=[numpy.uint8], out_sig=None)
        self._preamble_bits = int(preamble_bits)
        self._sync_errors = int(sync_errors)
        self._scanner = radioframe.Scanner(
            form="unpacked", preamble_bits=self._preamble_bits, sync_errors=self._sync_errors
        )
        self._first_item = None
        self.message_port_register_out(_FRAMES)

    def start(self):
        self._scanner = radioframe.Scanner(
            form="unpacked", preamble_bits=self._preamble_bits, sync_errors=self._sync_errors
        )
        self._first_item = None
        return True

    def _publish(self, frames):
        for frame in frames:
            payload = frame.payload
            vector = pmt.init_u8vector(len(payload), list(payload))
            meta = frame_metadata(frame, self._first_item + frame.offset)
            self.message_port_pub(_FRAMES, pmt.cons(meta, vector))

    def work(self, input_items, output_items):
        bits = input_items[0]
        if self._first_item is None:
            self._first_item = self.nitems_read(0)
        self._publish(self._scanner.push(bits))
        return len(bits)

    def stop(self):
        if self._first_item is not None:
            self._publish(self._scanner.finish())
        return True
