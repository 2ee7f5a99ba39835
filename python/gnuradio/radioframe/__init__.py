"""GNU Radio blocks for radioframe's frames.

frame_decoder finds every frame in a stream of unpacked bits and sends each
as a PDU; frame_encoder turns PDUs into the bits to send. Both are built on
the radioframe module.
"""

from gnuradio.radioframe.frame_decoder import frame_decoder
from gnuradio.radioframe.frame_encoder import frame_encoder

__all__ = ["frame_decoder", "frame_encoder"]
