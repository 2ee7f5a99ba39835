"""radioframe for Python: frames of captured radio bit streams.

The functions give exactly what the radioframe programs print, without their
final newline: decode and encode (framecodec), descramble and scramble
(scramblecodec), unstuff and stuff (stuffcodec), expand and collapse
(chipcodec), build (radioframe build). inspect and scan return Frame objects
with the fields of `radioframe inspect --json` and `radioframe scan --json`;
Scanner finds the frames of a stream given in pieces. Format is a frame
format read from its text, which build, inspect, scan and Scanner take as
`format=`; guess finds the format of a device from its captures. Bad input
raises ValueError with radioframe's message for it.

Examples
--------
>>> import radioframe
>>> radioframe.scan(radioframe.build("03616263"))[0].payload
b'abc'
"""

import copyreg as _copyreg
import importlib as _importlib
from typing import Callable

from radioframe import _radioframe
from radioframe._radioframe import (
    Format,
    Frame,
    Scanner,
    build,
    collapse,
    decode,
    decode_many,
    descramble,
    encode,
    expand,
    guess,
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
    "Format",
    "Frame",
    "Scanner",
    "build",
    "collapse",
    "decode",
    "decode_many",
    "descramble",
    "encode",
    "expand",
    "guess",
    "inspect",
    "parse_hex",
    "parse_rows",
    "scan",
    "scramble",
    "stuff",
    "unstuff",
]


# A function of an extension module holds a capsule, which pickle cannot
# take; pickled by name instead, the functions cross multiprocessing.
_CAPSULES = {id(getattr(f, "__self__")) for f in vars(_radioframe).values() if type(f) is type(_radioframe.scan)}


def _reduce_capsule(capsule: object) -> "tuple[Callable[[str], object], tuple[str]]":
    if id(capsule) not in _CAPSULES:
        raise TypeError(f"cannot pickle {type(capsule).__name__!r} object")
    return _importlib.import_module, ("radioframe._radioframe",)


_copyreg.pickle(type(getattr(_radioframe.scan, "__self__")), _reduce_capsule)
