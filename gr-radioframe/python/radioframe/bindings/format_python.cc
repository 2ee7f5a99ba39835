// format_python.cc -- frame formats for the blocks written in Python.
#include <pybind11/pybind11.h>
#include <radioframe/format.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace py = pybind11;
namespace rf = radioframe;

namespace {

// The format the text stands for; throws std::invalid_argument (ValueError)
// with the parser's message when it does not parse.
rf::FrameFormat parsed(const std::string& text)
{
    const rf::ParsedFormat format = rf::parse_format(text);
    if (!format.ok) {
        throw std::invalid_argument(std::string(format.error()));
    }
    return format.format;
}

const char* length_name(rf::LengthRule rule)
{
    switch (rule) {
        case rf::LengthRule::byte:
            return "byte";
        case rf::LengthRule::byte_and_check:
            return "byte+check";
        case rf::LengthRule::fixed:
            break;
    }
    return "fixed";
}

// What a block that builds frames needs to know of a format.
py::dict layout(const std::string& text)
{
    const rf::FrameFormat format = parsed(text);
    py::dict out;
    out["default"] = format == rf::DEFAULT_FORMAT;
    out["length"] = length_name(format.length);
    out["fixed_bytes"] = format.fixed_bytes;
    out["check_bytes"] = rf::check_bytes(format);
    return out;
}

// The bits of the frame whose body (its bytes behind the sync word before
// the check sequence: the length byte where the format has one, then the
// payload) is `body`, '0' and '1', exactly: preamble, sync word, the body
// and its check sequence, whitened.
std::string frame_bits(const std::string& text, const py::bytes& body_bytes)
{
    const rf::FrameFormat format = parsed(text);
    const std::string body_text = body_bytes;
    const std::vector<std::uint8_t> body(body_text.begin(), body_text.end());
    const bool fixed = format.length == rf::LengthRule::fixed;
    if (fixed ? body.size() != format.fixed_bytes : body.empty() || body.size() > 256) {
        throw std::invalid_argument("the body does not fit the format's length rule");
    }
    const rf::CompiledFormat compiled = rf::compile_format(format);
    std::vector<std::uint8_t> on_air(rf::format_frame_bytes(format, body.size()));
    std::vector<std::uint8_t> work(rf::format_work_capacity(body.size()));
    const std::size_t sent = rf::encode_format_body(compiled, body, on_air, work);
    std::string bits(rf::format_frame_bits(format, body.size()), '0');
    const std::size_t count =
        rf::write_format_frame_bits(format, std::span(on_air).first(sent), bits);
    bits.resize(count);
    return bits;
}

}  // namespace

void bind_format(py::module& m)
{
    m.def(
        "format_error",
        [](const std::string& text) { return std::string(rf::parse_format(text).error()); },
        py::arg("format"),
        "What is wrong with a format text, naming the key at fault; '' for a format.");
    m.def("_format_layout", &layout, py::arg("format"),
          "The length rule and check of a format text, for frame_encoder.");
    m.def("_format_frame_bits", &frame_bits, py::arg("format"), py::arg("body"),
          "The bits of a frame under a format, for frame_encoder.");
}
