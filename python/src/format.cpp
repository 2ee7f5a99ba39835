// The Format class: a frame format read from its text by the library, its
// keys as Python values, and the `format` argument the functions share.
#include <pybind11/pybind11.h>

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "binding.hpp"
#include "radioframe/format.hpp"
#include "radioframe/scanner.hpp"

namespace rf = radioframe;

namespace pybinding {
namespace {

// Every text that becomes a Format goes through here: the constructor, unpickling, a `format`
// argument given as str, and the named formats. They therefore share one grammar and one set of
// error messages.
Format parsed_format(std::string_view text)
{
    const rf::ParsedFormat parsed = rf::parse_format(text);
    if (!parsed.ok) {
        throw py::value_error(std::string(parsed.error()));
    }
    // The scan data stays null until scan_argument first needs it, so a Format that is never
    // scanned with does not pay for it.
    return Format{parsed.format, nullptr};
}

std::string format_text(const Format& format)
{
    std::array<char, rf::FORMAT_TEXT_CAPACITY> text{};
    // The length returned by the writer bounds the string; the rest of the array is unused room.
    return {text.data(), rf::write_format_text(format.format, text)};
}

// The value of `key` in the format's full text, in the text's own notation;
// `absent` where the text leaves the key out (check-order when high-first).
std::string key_value(const Format& format, std::string_view key, std::string_view absent)
{
    // Walks the pairs from left to right. For 'length=byte,check=none' and the key 'check', the
    // first comma is at 11, 'length' does not match, and the search goes on at 12, where 'check'
    // does and 'none' is returned.
    const std::string text = format_text(format);
    const std::string_view all(text);
    for (std::size_t at = 0; at < all.size();) {
        std::size_t end = all.find(',', at);
        if (end == std::string_view::npos) {
            // The last pair has no comma behind it. `at` then becomes one past the size, which
            // ends the loop.
            end = all.size();
        }
        const std::string_view pair = all.substr(at, end - at);
        const std::size_t equals = pair.find('=');
        // Compares the whole key, so 'check' does not match 'check-order' or 'check-over'.
        if (pair.substr(0, equals) == key) {
            return std::string(pair.substr(equals + 1));
        }
        at = end + 1;
    }
    return std::string(absent);
}

// The check's parameters, all zero without a check.
const rf::CrcModel& check_model(const Format& format) { return format.format.check; }

// None rather than a number, so that a format with a length byte cannot be mistaken for one with a
// fixed size.
py::object format_fixed_bytes(const Format& format)
{
    if (format.format.length != rf::LengthRule::fixed) {
        return py::none();
    }
    return py::int_(format.format.fixed_bytes);
}

py::object formats_equal(const Format& a, const py::object& other)
{
    if (!py::isinstance<Format>(other)) {
        // Lets Python ask the other operand and then fall back to identity, so comparing a Format
        // with a str gives False instead of an error.
        return py::reinterpret_borrow<py::object>(Py_NotImplemented);
    }
    // The scan data is left out: a Format that has been scanned with still equals one that has
    // not.
    return py::bool_(a.format == other.cast<const Format&>().format);
}

// Parses the library's texts afresh on each call, so the caller gets a dict and Format objects of
// its own. A Python dict keeps insertion order, which is the order of NAMED_FORMATS.
py::dict named_formats()
{
    py::dict named;
    for (const rf::NamedFormat& entry : rf::NAMED_FORMATS) {
        named[py::str(std::string(entry.name))] = parsed_format(entry.text);
    }
    return named;
}

constexpr const char* FORMAT_DOC = R"(A frame format, read from its text as ``--format`` reads it.

Parameters
----------
text : str
    A named format (`Format.named` lists them), key=value pairs apart by
    commas, or a name followed by pairs that change it:
    ``cc1101,sync={16}d391``. The keys are preamble, sync, length,
    whitening, check, check-order and scrambler; a key the text leaves
    out keeps the value of the name in front, or of the default format.

Raises
------
ValueError
    With the library's message, which names the key at fault and what it
    takes: 'sync: 8 to 64 bits'.

Notes
-----
A Format is a read-only value. Its attributes are its keys, written as
the text writes them (``'{32}e9cae9ca'``, ``'byte+check'``, ``'CRC-16/CMS'``),
with ints where a key holds a number. ``str(format)`` is its full text,
every key, which reads back as an equal Format; formats compare equal
when their frames are the same, hash, pickle and copy.

Examples
--------
>>> import radioframe
>>> f = radioframe.Format("cc1101,sync={16}d391")
>>> f.sync, f.length, f.whitening, f.check, f.check_width
('{16}d391', 'byte', 'pn9', 'CRC-16/CMS', 16)
>>> radioframe.Format(str(f)) == f
True
>>> radioframe.Format("sync={7}7f")
Traceback (most recent call last):
  ...
ValueError: sync: 8 to 64 bits
)";

constexpr const char* NAMED_DOC =
    R"(The named formats of real transceivers, as ``radioframe formats`` lists them.

Returns
-------
dict of str to Format
    Each name, in the order ``radioframe formats`` lists them, with its
    format.

Examples
--------
>>> import radioframe
>>> list(radioframe.Format.named())[:2]
['default', 'cc1101']
>>> radioframe.Format.named()["cc1101"] == radioframe.Format("cc1101")
True
)";

using FormatClass = py::class_<Format>;

// Attributes are worked out at each read. Those in the text's notation come from key_value, the
// numbers straight from the format's fields. check-order and check-over pass a fallback because
// the text may leave them out; a key given "" would read as an empty str if it were missing.
void define_keys(FormatClass& format)
{
    format
        .def_property_readonly(
            "preamble", [](const Format& f) { return key_value(f, "preamble", ""); },
            "str: What build sends in front of the sync word, as {N}HEX.")
        .def_property_readonly(
            "sync", [](const Format& f) { return key_value(f, "sync", ""); },
            "str: The sync word, 8 to 64 bits, as {N}HEX.")
        .def_property_readonly(
            "length", [](const Format& f) { return key_value(f, "length", ""); },
            "str: The length rule: 'byte', 'byte+check' or 'fixed:N'.")
        .def_property_readonly("fixed_bytes", &format_fixed_bytes,
                               "int or None: The payload bytes under a fixed length, else None.")
        .def_property_readonly(
            "whitening", [](const Format& f) { return key_value(f, "whitening", ""); },
            "str: 'pn9', 'pn9-ccitt' or 'none'.")
        .def_property_readonly(
            "check", [](const Format& f) { return key_value(f, "check", ""); },
            "str: The check sequence: a catalogue name, W:POLY:INIT:XOROUT (with\n"
            ":reflected), or 'none'.")
        .def_property_readonly(
            "check_width",
            [](const Format& f) { return f.format.has_check ? check_model(f).width : 0; },
            "int: The check's bits: 8, 16, 24 or 32, or 0 without a check.")
        .def_property_readonly(
            "check_poly", [](const Format& f) { return check_model(f).poly; },
            "int: The check's polynomial (0 without a check).")
        .def_property_readonly(
            "check_init", [](const Format& f) { return check_model(f).init; },
            "int: The check's initial value.")
        .def_property_readonly(
            "check_xorout", [](const Format& f) { return check_model(f).xorout; },
            "int: The check's final XOR.")
        .def_property_readonly(
            "check_reflected", [](const Format& f) { return check_model(f).reflected; },
            "bool: Whether the check's input and result are reflected.")
        .def_property_readonly(
            "check_order",
            [](const Format& f) { return key_value(f, "check-order", "high-first"); },
            "str: The check sequence's byte order: 'high-first' or 'low-first'.")
        .def_property_readonly(
            "length_at", [](const Format& f) { return int{f.format.length_at}; },
            "int: The bytes behind the sync word in front of the length byte.")
        .def_property_readonly(
            "check_from", [](const Format& f) { return int{f.format.check_from}; },
            "int: The first byte behind the sync word that the check covers.")
        .def_property_readonly(
            "check_over", [](const Format& f) { return key_value(f, "check-over", "plain"); },
            "str: What the check is computed over: 'plain' bytes, or 'air', the\n"
            "whitened bytes as sent.")
        .def_property_readonly(
            "scrambler", [](const Format& f) { return key_value(f, "scrambler", ""); },
            "str: 'chain' (the default frame's payload chain) or 'none'.");
}

}  // namespace

// The one place that settles what a `format` argument may be. Unlike the bit arguments it takes no
// bytes or buffers: b"cc1101" is a TypeError. A str is parsed again at each call.
rf::FrameFormat format_argument(const py::handle& format)
{
    if (format.is_none()) {
        return rf::DEFAULT_FORMAT;
    }
    if (py::isinstance<Format>(format)) {
        return format.cast<const Format&>().format;
    }
    if (PyUnicode_Check(format.ptr())) {
        return parsed_format(format.cast<std::string>()).format;
    }
    throw py::type_error("format must be a Format, a str or None, not " +
                         std::string(py::str(py::type::handle_of(format).attr("__name__"))));
}

namespace {

// Gives null when the default's scan data will do, otherwise builds a new set. Callers take null
// as the default and not as a failure.
std::shared_ptr<const rf::ScanFormat> scan_format(const rf::FrameFormat& format)
{
    rf::FrameFormat frames = format;
    // Evens out the preamble before comparing, so a format that differs from the default in
    // nothing else counts as the default for scanning. The change is made to a copy; the scan data
    // is built from the format as given.
    frames.preamble = rf::DEFAULT_FORMAT.preamble;
    if (frames == rf::DEFAULT_FORMAT) {
        return nullptr;
    }
    auto made = std::make_shared<rf::ScanFormat>();
    rf::scan_format_make(*made, format);
    return made;
}

}  // namespace

ScanArgument scan_argument(const py::handle& format)
{
    // None and str have no object to keep the scan data in, so another format given as text has it
    // built at every call. A Format that is passed repeatedly pays once.
    if (!py::isinstance<Format>(format)) {
        const rf::FrameFormat frames = format_argument(format);
        return {frames, scan_format(frames)};
    }
    const Format& value = format.cast<const Format&>();
    // For a format that scans as the default the result is null again, so the comparison in
    // scan_format is repeated at each call, but nothing is built.
    if (value.scan == nullptr) {
        value.scan = scan_format(value.format);
    }
    // Shares ownership, so the scan data stays valid for the caller even if the Format object is
    // collected meanwhile.
    return {value.format, value.scan};
}

void define_format(py::module_& m)
{
    FormatClass format(m, "Format", FORMAT_DOC);
    // The factory function serves as the constructor, so a refused text raises ValueError and no
    // half-made Format exists.
    format.def(py::init(&parsed_format), py::arg("text"));
    define_keys(format);
    // pybind11 sets __hash__ to None for a class that defines __eq__ alone, so a hash has to be
    // given for Formats to be dict keys; it is taken from the full text. Pickling stores that text
    // too and reads it back through the parser, so the scan data is not carried over and is built
    // again when needed.
    format.def_static("named", &named_formats, NAMED_DOC)
        .def("__str__", &format_text)
        .def("__repr__", [](const Format& f) { return "Format('" + format_text(f) + "')"; })
        .def("__eq__", &formats_equal, py::is_operator())
        .def("__hash__", [](const Format& f) { return py::hash(py::str(format_text(f))); })
        .def(py::pickle(&format_text, [](const std::string& text) { return parsed_format(text); }));
}

}  // namespace pybinding
