// python_bindings.cc -- gnuradio.radioframe.radioframe_python, the blocks written in C++.
#include <pybind11/pybind11.h>
#include <radioframe/scanner.hpp>

namespace py = pybind11;

void bind_frame_decoder(py::module& m);
void bind_format(py::module& m);

PYBIND11_MODULE(radioframe_python, m)
{
    // The base classes of the blocks are GNU Radio's own bindings.
    py::module::import("gnuradio.gr");

    m.attr("SCAN_DEFAULT_PREAMBLE_BITS") = radioframe::SCAN_DEFAULT_PREAMBLE_BITS;
    m.attr("SCAN_DEFAULT_SYNC_ERRORS") = radioframe::SCAN_DEFAULT_SYNC_ERRORS;
    m.attr("SCAN_MAX_PREAMBLE_BITS") = radioframe::SCAN_MAX_PREAMBLE_BITS;
    m.attr("SCAN_MAX_SYNC_ERRORS") = radioframe::SCAN_MAX_SYNC_ERRORS;
    bind_frame_decoder(m);
    bind_format(m);
}
