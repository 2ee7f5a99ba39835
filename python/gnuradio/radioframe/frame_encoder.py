"""frame_encoder: PDUs into the bits to send."""

import collections

import numpy
import pmt
from gnuradio import gr

import radioframe


class frame_encoder(gr.basic_block):
    """Takes PDUs on the message port `pdus`, whose vector (u8vector) is a
    frame's bytes from the length byte on, and writes the bits to send of
    each, as unpacked bits (uint8, 0 or 1), exactly as `radioframe build`
    makes them: preamble, sync word, the whitened frame and its check
    sequence. Frames follow each other in the order the PDUs came, with no
    bits between them; while no PDU waits, nothing is written. The first bit
    of each frame carries a tag `len_tag_key` (empty for none) with the
    frame's number of bits, as GNU Radio's tagged streams have it.
    """

    def __init__(self, len_tag_key="packet_len"):
        gr.basic_block.__init__(self, name="radioframe_frame_encoder", in_sig=None, out_sig=[numpy.uint8])
        self._len_tag = pmt.intern(len_tag_key) if len_tag_key else None
        self._queue = collections.deque()
        self._current = None
        self._sent = 0
        self.message_port_register_in(pmt.intern("pdus"))
        self.set_msg_handler(pmt.intern("pdus"), self._handle_pdu)

    def _handle_pdu(self, message):
        if not pmt.is_pair(message) or not pmt.is_u8vector(pmt.cdr(message)):
            gr.log.warn("radioframe frame_encoder: a message that is not a PDU of bytes is dropped")
            return
        body = bytes(pmt.u8vector_elements(pmt.cdr(message)))
        text = radioframe.build(body)
        self._queue.append(numpy.frombuffer(text.encode("ascii"), dtype=numpy.uint8) - ord("0"))

    def general_work(self, input_items, output_items):
        out = output_items[0]
        written = 0
        while written < len(out):
            if self._current is None:
                if not self._queue:
                    break
                self._current = self._queue.popleft()
                self._sent = 0
                if self._len_tag is not None:
                    self.add_item_tag(
                        0, self.nitems_written(0) + written, self._len_tag, pmt.from_long(len(self._current))
                    )
            take = min(len(out) - written, len(self._current) - self._sent)
            out[written : written + take] = self._current[self._sent : self._sent + take]
            written += take
            self._sent += take
            if self._sent == len(self._current):
                self._current = None
        return written
