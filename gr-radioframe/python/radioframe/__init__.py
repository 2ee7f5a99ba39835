"""GNU Radio blocks for radioframe's frames.

frame_decoder (C++) finds every frame in a stream of unpacked bits and sends
each as a PDU; frame_encoder turns PDUs into bursts of bits to send.
"""

from gnuradio.radioframe.radioframe_python import (
    SCAN_DEFAULT_PREAMBLE_BITS,
    SCAN_DEFAULT_SYNC_ERRORS,
    SCAN_MAX_PREAMBLE_BITS,
    SCAN_MAX_SYNC_ERRORS,
    format_error,
    frame_decoder,
)
from gnuradio.radioframe.frame_encoder import DEFAULT_IDLE_BITS, frame_encoder

__all__ = [
    "DEFAULT_IDLE_BITS",
    "SCAN_DEFAULT_PREAMBLE_BITS",
    "SCAN_DEFAULT_SYNC_ERRORS",
    "SCAN_MAX_PREAMBLE_BITS",
    "SCAN_MAX_SYNC_ERRORS",
    "format_error",
    "frame_decoder",
    "frame_encoder",
]
