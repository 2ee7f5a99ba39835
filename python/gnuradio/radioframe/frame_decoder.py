"""frame_decoder: every frame in a stream of unpacked bits, as PDUs."""

import numpy
import pmt
from gnuradio import gr

import radioframe


def _int_or_nil(value):
    return pmt.PMT_NIL if value is None else pmt.from_long(value)


def frame_metadata(frame, offset):
    """The metadata dict of a frame's PDU, `offset` in stream items."""
    meta = pmt.make_dict()
    fields = [
        ("offset", pmt.from_uint64(offset)),
        ("valid", pmt.from_bool(frame.valid)),
        ("truncated", pmt.from_bool(frame.truncated)),
        ("bytes", pmt.from_long(frame.bytes)),
        ("length_byte", _int_or_nil(frame.length_byte)),
        ("check_received", _int_or_nil(frame.check_received)),
        ("check_computed", _int_or_nil(frame.check_computed)),
        ("sync_errors", pmt.from_long(frame.sync_errors)),
        ("preamble_bits", pmt.from_long(frame.preamble_bits)),
    ]
    for key, value in fields:
        meta = pmt.dict_add(meta, pmt.intern(key), value)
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
        self.message_port_register_out(pmt.intern("frames"))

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
            self.message_port_pub(pmt.intern("frames"), pmt.cons(meta, vector))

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
