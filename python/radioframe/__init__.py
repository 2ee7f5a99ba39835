"""radioframe for Python: frames of captured radio bit streams.

The functions give exactly what the radioframe programs print, without their
final newline: decode and encode (framecodec), descramble and scramble
(scramblecodec), unstuff and stuff (stuffcodec), expand and collapse
(chipcodec), build (radioframe build). inspect and scan return Frame objects
with the fields of `radioframe inspect --json` and `radioframe scan --json`;
Scanner finds the frames of a stream given in pieces. Bad input raises
ValueError with radioframe's message for it.

Examples
--------
>>> import radioframe
>>> radioframe.scan(radioframe.build("03616263"))[0].payload
b'abc'
"""

from radioframe._radioframe import (
    Frame,
    Scanner,
    build,
    collapse,
    decode,
    decode_many,
    descramble,
    encode,
    expand,
    inspect,
    parse_hex,
    parse_rows,
    scan,
    scramble,
    stuff,
    unstuff,
)
from radioframe._radioframe import __version__ as __version__

__all__ = [
    "__version__",
    "Frame",
    "Scanner",
    "build",
    "collapse",
    "decode",
    "decode_many",
    "descramble",
    "encode",
    "expand",
    "inspect",
    "parse_hex",
    "parse_rows",
    "scan",
    "scramble",
    "stuff",
    "unstuff",
]
