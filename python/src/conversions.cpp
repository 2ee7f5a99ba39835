// The conversions of the four programs, radioframe build, the hex and bit
// row notations, and inspect: the programs' length policy with their
// messages, then the library's function.
#include <pybind11/pybind11.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "binding.hpp"
#include "radioframe/hextext.hpp"
#include "radioframe/limits.hpp"

namespace rf = radioframe;

namespace pybinding {
namespace {

constexpr Accepted FRAMECODEC_ENCODE = {"encode", rf::limits::FRAMECODEC_MIN_INPUT,
                                        rf::limits::FRAMECODEC_MAX_INPUT};
constexpr Accepted DESCRAMBLE = {"descramble", rf::limits::SCRAMBLECODEC_MIN_INPUT,
                                 rf::limits::SCRAMBLECODEC_MAX_INPUT};
constexpr Accepted SCRAMBLE = {"scramble", rf::limits::SCRAMBLECODEC_MIN_INPUT,
                               rf::limits::SCRAMBLECODEC_MAX_INPUT};
constexpr Accepted ANY_LENGTH = {"", 0, SIZE_MAX};

void check_accepted(std::string_view bits, const Accepted& accepted)
{
    std::string message = refusal(bits, accepted);
    if (!message.empty()) {
        throw py::value_error(message);
    }
}

using TextFunction = std::string (*)(std::string_view);

// One text conversion of a program: its policy, then the library's function,
// without the GIL for a large input.
py::str convert_text(const py::handle& bits, TextFunction convert, const Accepted& accepted)
{
    const ByteView view(bits, "bits");
    const std::string_view text = view.text();
    check_accepted(text, accepted);
    return ascii_str(working_on(text.size(), [&] { return convert(text); }));
}

// The message for a text that does not parse: the column at fault in front,
// in the place of the record's file and line.
[[noreturn]] void parse_failed(rf::ParseError error, std::string_view text, std::size_t at)
{
    std::string message(rf::PARSE_MESSAGE_CAPACITY, '\0');
    message.resize(rf::write_parse_message(error, text, at, message));
    throw py::value_error("column " + std::to_string(at + 1) + ": " + message);
}

using ParseInto = rf::ParsedBits (*)(std::string_view, std::span<char>);

// Bit text from hex or a bit row, or radioframe's message for it.
py::str parsed_text(const py::handle& object, ParseInto parse_into)
{
    const ByteView view(object, "text");
    const std::string_view text = view.text();
    std::string bits(rf::parsed_bits_capacity(text.size()), '\0');
    const rf::ParsedBits parsed = working_on(text.size(), [&] { return parse_into(text, bits); });
    if (parsed.error != rf::ParseError::none) {
        parse_failed(parsed.error, text, parsed.at);
    }
    bits.resize(parsed.size);
    return ascii_str(bits);
}

// build: bytes as they are, a str as the hex radioframe build reads.
py::str build(const py::handle& payload)
{
    const ByteView view(payload, "payload");
    if (!PyUnicode_Check(payload.ptr())) {
        return ascii_str(working_on(view.bytes().size(), [&] { return rf::build(view.bytes()); }));
    }
    const std::string_view text = view.text();
    std::vector<std::uint8_t> body(text.size() / 2);
    const rf::ParsedBytes parsed = rf::hex_to_bytes(text, body);
    if (parsed.error != rf::ParseError::none) {
        parse_failed(parsed.error, text, parsed.at);
    }
    body.resize(parsed.size);
    return ascii_str(working_on(body.size(), [&] { return rf::build(body); }));
}

Frame inspect(const py::handle& capture)
{
    const ByteView view(capture, "capture");
    check_accepted(view.text(), ANY_LENGTH);
    const rf::InspectedFrame inspected =
        working_on(view.text().size(), [&] { return rf::inspect(view.text()); });
    if (inspected.preamble_at < 0) {
        throw py::value_error("no sync pattern");
    }
    return inspected_frame(inspected);
}

// The parts every docstring of a text conversion shares.
constexpr const char* BITS_PARAMETER = R"(str, bytes or a buffer of bytes
    The argument the program takes: a str counts as its UTF-8 bytes, a
    bytes-like object (bytearray, memoryview, a numpy uint8 array) is read
    in place. As in the program, only the character '1' is a one bit.)";

std::string conversion_doc(std::string_view summary, std::string_view name,
                           std::string_view returns, std::string_view raises,
                           std::string_view example)
{
    std::string doc(summary);
    doc += "\n\nParameters\n----------\n";
    doc += name;
    doc += " : ";
    doc += BITS_PARAMETER;
    doc += "\n\nReturns\n-------\nstr\n    ";
    doc += returns;
    doc += "\n\nRaises\n------\nValueError\n    ";
    doc += raises;
    doc += "\nTypeError\n    When the argument is no text, bytes or buffer of one-byte items.";
    doc += "\n\nExamples\n--------\n>>> import radioframe\n";
    doc += example;
    return doc;
}

constexpr const char* NUL_REFUSED =
    "When the argument holds a NUL byte, which no argument can hold";

void define_codecs(py::module_& m)
{
    m.def(
        "decode",
        [](const py::handle& c) { return convert_text(c, &rf::decode, FRAMECODEC_DECODE); },
        py::arg("capture"),
        conversion_doc(
            "The plain frame of a capture, as ``framecodec d CAPTURE`` prints it.", "capture",
            "The plain frame behind the first accepted sync pattern as bit text,\n    or '' "
            "when there is none.",
            std::string(NUL_REFUSED) + ", or\n    has fewer than 4 or more than 65536 bytes.",
            ">>> radioframe.decode(radioframe.build(b'\\x01\\xff'))[64:80]\n'0000000111111111'\n")
            .c_str());
    m.def(
        "encode",
        [](const py::handle& f) { return convert_text(f, &rf::encode, FRAMECODEC_ENCODE); },
        py::arg("frame"),
        conversion_doc(
            "The bits to send of a plain frame, as ``framecodec e FRAME`` prints them.", "frame",
            "The whitened frame as bit text without the final newline, or ''\n    "
            "without a sync pattern.",
            std::string(NUL_REFUSED) + ", or\n    has fewer than 4 or more than 65536 bytes.",
            ">>> plain = radioframe.decode(radioframe.build(b'\\x00'))\n"
            ">>> radioframe.encode(plain) == radioframe.build(b'\\x00')\nTrue\n")
            .c_str());
    m.def(
        "descramble",
        [](const py::handle& b) { return convert_text(b, &rf::descramble, DESCRAMBLE); },
        py::arg("bits"),
        conversion_doc(
            "The payload descrambled, as ``scramblecodec d BITS`` prints it.", "bits",
            "The frame as bit text, its payload descrambled and its check\n    "
            "sequence zeroed.",
            std::string(NUL_REFUSED) + ", or\n    has fewer than 4 or more than 2048 bytes.",
            ">>> len(radioframe.descramble('0' * 128))\n128\n")
            .c_str());
    m.def(
        "scramble", [](const py::handle& b) { return convert_text(b, &rf::scramble, SCRAMBLE); },
        py::arg("bits"),
        conversion_doc(
            "The payload scrambled, as ``scramblecodec e BITS`` prints it.", "bits",
            "The frame as bit text, its payload scrambled and its check\n    "
            "sequence zeroed.",
            std::string(NUL_REFUSED) + ", or\n    has fewer than 4 or more than 2048 bytes.",
            ">>> x = '01' * 64\n>>> radioframe.descramble(radioframe.scramble(x))[:64] "
            "== x[:64]\nTrue\n")
            .c_str());
}

void define_line_codes(py::module_& m)
{
    m.def(
        "unstuff", [](const py::handle& b) { return convert_text(b, &rf::unstuff, ANY_LENGTH); },
        py::arg("bits"),
        conversion_doc("The 8-to-12 line code removed, as ``stuffcodec d BITS`` prints it.", "bits",
                       "Line positions 3, 7, 10 and 11 of every 12 dropped.", NUL_REFUSED,
                       ">>> radioframe.unstuff('101100110100')\n'10100101'\n")
            .c_str());
    m.def(
        "stuff", [](const py::handle& b) { return convert_text(b, &rf::stuff, ANY_LENGTH); },
        py::arg("bits"),
        conversion_doc("The 8-to-12 line code applied, as ``stuffcodec e BITS`` prints it.", "bits",
                       "The bits with the synchronisation bits inserted.", NUL_REFUSED,
                       ">>> radioframe.unstuff(radioframe.stuff('10100101'))\n'10100101'\n")
            .c_str());
    m.def(
        "expand", [](const py::handle& b) { return convert_text(b, &rf::expand, ANY_LENGTH); },
        py::arg("bits"),
        conversion_doc("Bits as pulse-width chips, as ``chipcodec d BITS`` prints them.", "bits",
                       "'000' for every '0', '11' for every other character.", NUL_REFUSED,
                       ">>> radioframe.expand('10')\n'11000'\n")
            .c_str());
    m.def(
        "collapse", [](const py::handle& b) { return convert_text(b, &rf::collapse, ANY_LENGTH); },
        py::arg("chips"),
        conversion_doc("Pulse-width chips as bits, as ``chipcodec e CHIPS`` prints them.", "chips",
                       "Each run of k zero chips as k div 3 zeros, each run of k one chips\n    "
                       "as k div 2 ones.",
                       NUL_REFUSED, ">>> radioframe.collapse('11000')\n'10'\n")
            .c_str());
}

constexpr const char* BUILD_DOC =
    R"(The bits to send of a frame, as ``radioframe build HEX`` prints them.

Parameters
----------
payload : str, bytes or a buffer of bytes
    The frame's bytes from the length byte on. A str is hex text as
    radioframe build reads it (either case, an optional 0x, spaces
    ignored, two digits a byte); bytes and other buffers are the bytes.

Returns
-------
str
    The frame behind the preamble and the sync word, whitened, as
    ``framecodec e`` sends it.

Raises
------
ValueError
    When a str is not hex, as 'column 3: not a hex digit 'x''.
TypeError
    When the payload is no text, bytes or buffer of one-byte items.

Examples
--------
>>> import radioframe
>>> radioframe.build("0b01a0") == radioframe.build(b"\x0b\x01\xa0")
True
)";

constexpr const char* PARSE_HEX_DOC = R"(Bit text from hex, as ``--from hex`` reads a record.

Parameters
----------
text : str, bytes or a buffer of bytes
    Hex digits in either case, an optional 0x in front, spaces ignored.

Returns
-------
str
    Four bits a digit, most significant first.

Raises
------
ValueError
    With radioframe's message, the column in front: 'column 3: not a hex
    digit 'x''.

Examples
--------
>>> import radioframe
>>> radioframe.parse_hex("0xA5")
'10100101'
)";

constexpr const char* PARSE_ROWS_DOC = R"(Bit text from an rtl_433 bit row ``{N}HEX``.

Parameters
----------
text : str, bytes or a buffer of bytes
    One bit row: N in braces, then hex digits.

Returns
-------
str
    The first N bits of the hex.

Raises
------
ValueError
    With radioframe's message, the column in front: 'column 2: fewer hex
    digits than the bit row's count'.

Examples
--------
>>> import radioframe
>>> radioframe.parse_rows("{6}a5")
'101001'
)";

constexpr const char* INSPECT_DOC =
    R"(The frame of a capture, as ``radioframe inspect --json`` reports it.

Parameters
----------
capture : str, bytes or a buffer of bytes
    Bit text of any length, read as framecodec reads its argument.

Returns
-------
Frame
    The frame behind the first accepted sync pattern, with `preamble_at`,
    where its preamble starts (past 2^31 characters too).

Raises
------
ValueError
    'no sync pattern' when framecodec would find no frame, and for a NUL
    byte.

Examples
--------
>>> import radioframe
>>> radioframe.inspect("1" + radioframe.build(b"\x01\x42")).preamble_at
1
)";

}  // namespace

void define_conversions(py::module_& m)
{
    define_codecs(m);
    define_line_codes(m);
    m.def("build", &build, py::arg("payload"), BUILD_DOC);
    m.def(
        "parse_hex", [](const py::handle& t) { return parsed_text(t, &rf::hex_to_bits); },
        py::arg("text"), PARSE_HEX_DOC);
    m.def(
        "parse_rows", [](const py::handle& t) { return parsed_text(t, &rf::row_to_bits); },
        py::arg("text"), PARSE_ROWS_DOC);
    m.def("inspect", &inspect, py::arg("capture"), INSPECT_DOC);
}

}  // namespace pybinding
