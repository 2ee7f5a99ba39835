"""frame_encoder: PDUs into bursts of bits to send."""

import collections

import numpy
import pmt
from gnuradio import gr

import radioframe
from gnuradio.radioframe.radioframe_python import _format_frame_bits, _format_layout

# The largest payload a frame holds: its length byte counts it.
MAX_PAYLOAD_BYTES = 255
# The shortest payload whose frame comes back whole: in a frame of fewer
# than 14 bytes, byte 10 of the payload is decoded as 0.
MIN_PAYLOAD_BYTES = 3
DEFAULT_IDLE_BITS = 64

_TX_SOB = pmt.intern("tx_sob")
_TX_EOB = pmt.intern("tx_eob")


def idle_fill(count):
    """`count` alternating bits, which keep a receiver's clock in step."""
    return numpy.arange(count, dtype=numpy.uint8) % 2


class frame_encoder(gr.basic_block):
    """Takes PDUs on the message port `pdus` and writes each as a burst of
    unpacked bits (uint8, 0 or 1): `idle_bits` alternating bits, the frame
    exactly as `radioframe build` makes it (preamble, sync word, the whitened
    frame and its check sequence), and `idle_bits` alternating bits again,
    so that a modulator's filters and a demodulator's clock recovery have
    settled before the frame and have sent all of it after it.

    The PDU's vector (u8vector) is the payload, as frame_decoder sends it,
    and the length byte is computed; with `full_body`, it is the frame's
    bytes from the length byte on. A PDU that cannot make a frame that comes
    back whole is refused with a warning: not a PDU of bytes, a payload of
    fewer than 3 bytes (a frame under 14 bytes) or more than 255, or, with
    `full_body`, a length byte that disagrees with the bytes behind it.

    `format` is the frames' format, a format text (a name such as `cc1101`,
    key=value pairs, or a name and pairs that change it). Under a format
    other than the default the frame is exactly its bits (preamble, sync
    word, the whitened body and its check sequence); its payload may hold
    0 bytes up to what the length byte counts, or exactly the fixed length's
    bytes (under a fixed length there is no length byte, with `full_body`
    too). `set_format` changes it from the next PDU on.

    The burst's first bit carries the tags `tx_sob` and `len_tag_key` (the
    burst's number of bits; empty for none), its last bit `tx_eob`, as SDR
    sinks and tagged streams expect. Bursts follow in the order the PDUs
    came; while no PDU waits, nothing is written.
    """

    def __init__(self, len_tag_key="packet_len", idle_bits=DEFAULT_IDLE_BITS, full_body=False, format="default"):
        gr.basic_block.__init__(self, name="radioframe_frame_encoder", in_sig=None, out_sig=[numpy.uint8])
        self._len_tag = pmt.intern(len_tag_key) if len_tag_key else None
        self._full_body = bool(full_body)
        self._idle = idle_fill(0)
        self.set_idle_bits(idle_bits)
        self._format = ("default", None)
        self.set_format(format)
        self._queue = collections.deque()
        self._current = None
        self._sent = 0
        self.message_port_register_in(pmt.intern("pdus"))
        self.set_msg_handler(pmt.intern("pdus"), self._handle_pdu)

    def set_idle_bits(self, idle_bits):
        """The alternating bits before and after each burst's frame, from the next burst on."""
        idle_bits = int(idle_bits)
        if idle_bits < 0:
            raise ValueError("frame_encoder: idle_bits must not be negative")
        self._idle = idle_fill(idle_bits)

    def idle_bits(self):
        return len(self._idle)

    def set_format(self, format):
        """The frames' format, a format text, from the next PDU on; ValueError,
        keeping the format there was, when it does not parse."""
        text = str(format)
        try:
            layout = _format_layout(text)
        except ValueError as error:
            raise ValueError(f"frame_encoder: format {text!r}: {error}") from None
        # One assignment, so that a PDU handled meanwhile sees the old format or the new.
        self._format = (text, None if layout["default"] else layout)

    def format(self):
        return self._format[0]

    def _refuse(self, why):
        self.logger.warn(f"a PDU is refused: {why}")

    def _pdu_bytes(self, message):
        if not pmt.is_pair(message) or not pmt.is_u8vector(pmt.cdr(message)):
            return self._refuse("it is not a PDU of bytes (u8vector)")
        return bytes(pmt.u8vector_elements(pmt.cdr(message)))

    def _body(self, data):
        """The default frame's bytes from the length byte on, or None with a warning."""
        if self._full_body:
            if not data:
                return self._refuse("it is empty")
            if data[0] != len(data) - 1:
                return self._refuse(f"its length byte {data[0]} disagrees with the {len(data) - 1} bytes behind it")
            payload = data[1:]
        else:
            payload = data
        if not payload:
            return self._refuse("its payload is empty")
        if len(payload) > MAX_PAYLOAD_BYTES:
            return self._refuse(f"its payload of {len(payload)} bytes is longer than a frame holds (255)")
        if len(payload) < MIN_PAYLOAD_BYTES:
            return self._refuse(f"its payload of {len(payload)} bytes makes a frame under 14 bytes")
        return bytes([len(payload)]) + payload

    def _formatted_body(self, data, layout):
        """The bytes behind the sync word, before the check sequence, of a
        frame under a format other than the default, or None with a warning."""
        if layout["length"] == "fixed":
            if len(data) != layout["fixed_bytes"]:
                return self._refuse(f"its payload of {len(data)} bytes is not the format's {layout['fixed_bytes']}")
            return data
        counted = layout["check_bytes"] if layout["length"] == "byte+check" else 0
        if self._full_body:
            if not data:
                return self._refuse("it is empty")
            if data[0] != len(data) - 1 + counted:
                return self._refuse(f"its length byte {data[0]} disagrees with the {len(data) - 1} bytes behind it")
            data = data[1:]
        if len(data) + counted > MAX_PAYLOAD_BYTES:
            return self._refuse(f"its payload of {len(data)} bytes is longer than the length byte counts")
        return bytes([len(data) + counted]) + data

    def _handle_pdu(self, message):
        data = self._pdu_bytes(message)
        if data is None:
            return
        text, layout = self._format
        if layout is None:
            body = self._body(data)
            bits = None if body is None else radioframe.build(body)
        else:
            body = self._formatted_body(data, layout)
            bits = None if body is None else _format_frame_bits(text, body)
        if bits is None:
            return
        frame = numpy.frombuffer(bits.encode("ascii"), dtype=numpy.uint8) - ord("0")
        self._queue.append(numpy.concatenate((self._idle, frame, self._idle)))

    def general_work(self, input_items, output_items):
        out = output_items[0]
        written = 0
        while written < len(out):
            if self._current is None:
                if not self._queue:
                    break
                self._current = self._queue.popleft()
                self._sent = 0
                at = self.nitems_written(0) + written
                self.add_item_tag(0, at, _TX_SOB, pmt.PMT_T)
                if self._len_tag is not None:
                    self.add_item_tag(0, at, self._len_tag, pmt.from_long(len(self._current)))
            take = min(len(out) - written, len(self._current) - self._sent)
            out[written : written + take] = self._current[self._sent : self._sent + take]
            written += take
            self._sent += take
            if self._sent == len(self._current):
                self.add_item_tag(0, self.nitems_written(0) + written - 1, _TX_EOB, pmt.PMT_T)
                self._current = None
        return written
