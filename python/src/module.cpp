// The Python module radioframe._radioframe: the convenience layer and the
// frame scanner for Python. Every conversion is the library's own; the parts
// only turn Python objects into bytes, apply the programs' length policy
// with their messages, and turn results into Python objects.
#include <pybind11/pybind11.h>

#include "binding.hpp"

#ifndef RADIOFRAME_VERSION
#error "RADIOFRAME_VERSION is the project's version, set by the build"
#endif

PYBIND11_MODULE(_radioframe, m)
{
    m.doc() = R"(radioframe's library for Python.

The four programs' conversions, radioframe build and inspect, the frame
scanner, frame formats and the format search. Every function gives exactly what the program prints (without its
final newline); bad input raises ValueError with radioframe's message.)";
    m.attr("__version__") = RADIOFRAME_VERSION;
    pybinding::define_format(m);
    pybinding::define_frame(m);
    pybinding::define_conversions(m);
    pybinding::define_scan(m);
    pybinding::define_decode_many(m);
    pybinding::define_guess(m);
}
