// frame_decoder_python.cc -- the frame decoder block for Python.
#include <gnuradio/radioframe/frame_decoder.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

namespace py = pybind11;

void bind_frame_decoder(py::module& m)
{
    using gr::radioframe::frame_decoder;
    py::class_<frame_decoder, gr::block, gr::basic_block, std::shared_ptr<frame_decoder>>(
        m, "frame_decoder",
        "Finds every frame in a stream of unpacked bits (uint8, 0 or 1) and sends each as a\n"
        "PDU on the message port 'frames': the metadata dict holds offset, valid, truncated,\n"
        "bytes, length_byte, check_received, check_computed (None when not received),\n"
        "sync_errors and preamble_bits; the vector holds the payload (u8vector). Frames that\n"
        "fail their check are sent too, with valid false; the frame the stream ends inside is\n"
        "sent as truncated before the block finishes. The format is a format text: a name\n"
        "such as 'cc1101', key=value pairs, or a name and pairs that change it. A dict on\n"
        "the message port 'settings' changes preamble_bits, sync_errors, after_sync or\n"
        "format while the flowgraph runs.")
        .def(py::init(&frame_decoder::make),
             py::arg("preamble_bits") = radioframe::SCAN_DEFAULT_PREAMBLE_BITS,
             py::arg("sync_errors") = radioframe::SCAN_DEFAULT_SYNC_ERRORS,
             py::arg("after_sync") = false, py::arg("format") = "default",
             "A decoder with these settings; ValueError when one is out of range or the\n"
             "format does not parse.")
        .def("set_preamble_bits", &frame_decoder::set_preamble_bits, py::arg("preamble_bits"),
             "The alternating bits needed before the sync word, from the next item on.")
        .def("preamble_bits", &frame_decoder::preamble_bits)
        .def("set_sync_errors", &frame_decoder::set_sync_errors, py::arg("sync_errors"),
             "The bits of the sync word that may differ, from the next item on.")
        .def("sync_errors", &frame_decoder::sync_errors)
        .def("set_after_sync", &frame_decoder::set_after_sync, py::arg("after_sync"),
             "Whether the stream starts at the length byte, its sync word already matched.")
        .def("after_sync", &frame_decoder::after_sync)
        .def("set_format", &frame_decoder::set_format, py::arg("format"),
             "The frames' format, from the next item on; a frame the old format found the\n"
             "sync word of is still sent. ValueError, keeping the format, when it does not\n"
             "parse.")
        .def("format", &frame_decoder::format);
}
