// The conversions of the four programs, radioframe build, the hex and bit
// row notations, and inspect: the programs' length policy with their
// messages, then the library's function.
#include <pybind11/pybind11.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "binding.hpp"
#include "radioframe/format.hpp"
#include "radioframe/hextext.hpp"
#include "radioframe/limits.hpp"
#include "radioframe/scanner.hpp"

namespace rf = radioframe;

namespace pybinding {
namespace {

// The name goes into the refusal message and the two bounds are inclusive. By the limits the
// docstring gives, three characters are refused as "3 characters; encode takes 4 to 65536".
constexpr Accepted FRAMECODEC_ENCODE = {"encode", rf::limits::FRAMECODEC_MIN_INPUT,
                                        rf::limits::FRAMECODEC_MAX_INPUT};
// descramble and scramble share one pair of bounds and differ in the name their message shows.
constexpr Accepted DESCRAMBLE = {"descramble", rf::limits::SCRAMBLECODEC_MIN_INPUT,
                                 rf::limits::SCRAMBLECODEC_MAX_INPUT};
constexpr Accepted SCRAMBLE = {"scramble", rf::limits::SCRAMBLECODEC_MIN_INPUT,
                               rf::limits::SCRAMBLECODEC_MAX_INPUT};
// No size lies outside 0 to SIZE_MAX, so refusal never reaches its length message and the empty
// name is never printed. A NUL byte is still refused.
constexpr Accepted ANY_LENGTH = {"", 0, SIZE_MAX};

// Turns the message from refusal into a ValueError; an empty message means the text is accepted.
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
    // The view must outlive the conversion: `text` points into the Python object's own memory, and
    // the view's reference or buffer export keeps that memory in place while the GIL is released.
    const ByteView view(bits, "bits");
    const std::string_view text = view.text();
    // Comes before the conversion, so `convert` never sees a text the program would refuse.
    check_accepted(text, accepted);
    // Just the library call runs inside working_on. At 4096 bytes it runs without the GIL, at 4095
    // with it; either way the GIL is held again when ascii_str creates the Python string.
    return ascii_str(working_on(text.size(), [&] { return convert(text); }));
}

// The message for a text that does not parse: the column at fault in front,
// in the place of the record's file and line.
[[noreturn]] void parse_failed(rf::ParseError error, std::string_view text, std::size_t at)
{
    // Starts at full capacity because write_parse_message fills a buffer it is given; the resize
    // then cuts the string to the length it returns.
    std::string message(rf::PARSE_MESSAGE_CAPACITY, '\0');
    message.resize(rf::write_parse_message(error, text, at, message));
    // `at` counts from 0 and columns from 1, so a fault at index 2 reads "column 3: ".
    throw py::value_error("column " + std::to_string(at + 1) + ": " + message);
}

using ParseInto = rf::ParsedBits (*)(std::string_view, std::span<char>);

// Bit text from hex or a bit row, or radioframe's message for it.
py::str parsed_text(const py::handle& object, ParseInto parse_into)
{
    const ByteView view(object, "text");
    const std::string_view text = view.text();
    // Sized from the length of the input before parsing, since the parser writes into the span and
    // cannot grow it. The size it reports cuts the string down afterwards.
    std::string bits(rf::parsed_bits_capacity(text.size()), '\0');
    const rf::ParsedBits parsed = working_on(text.size(), [&] { return parse_into(text, bits); });
    // Tested after working_on has returned, so the exception is raised with the GIL held. Whatever
    // the parser wrote to `bits` before the fault is thrown away.
    if (parsed.error != rf::ParseError::none) {
        parse_failed(parsed.error, text, parsed.at);
    }
    bits.resize(parsed.size);
    return ascii_str(bits);
}

// decode and encode: framecodec's steps, which keep the default format.
py::str convert_default(const py::handle& bits, const py::handle& format, TextFunction convert,
                        const Accepted& accepted)
{
    // Compares values, not how the format was given: None passes, and so does a Format or text
    // that spells out the default. A text that does not parse raises its own ValueError from
    // format_argument before this comparison.
    if (format_argument(format) != rf::DEFAULT_FORMAT) {
        throw py::value_error(
            "format: decode and encode are framecodec's steps and keep its frame, the default "
            "format; build makes frames of any format");
    }
    return convert_text(bits, convert, accepted);
}

// The bits of the whole frame of `body` under a format other than the
// default, as radioframe build --format prints them.
std::string build_formatted(const rf::FrameFormat& format, std::span<const std::uint8_t> body)
{
    // A fixed-length frame carries no length byte that could tell a receiver its size, so the body
    // has to match exactly. With fixed_bytes 6, a body of 5 bytes is refused. These two tests come
    // first because the sizes of the buffers below follow from the body.
    if (format.length == rf::LengthRule::fixed && body.size() != format.fixed_bytes) {
        throw py::value_error("the format's frames hold " + std::to_string(format.fixed_bytes) +
                              " bytes behind the sync word, not " + std::to_string(body.size()));
    }
    // Under the other length rules the length byte is part of `body` and is not added here, so an
    // empty body has nothing to start the frame with.
    if (format.length != rf::LengthRule::fixed && body.empty()) {
        throw py::value_error(
            "the format's frames start with a length byte: give at least one byte");
    }
    const rf::CompiledFormat compiled = rf::compile_format(format);
    // Both buffers are sized by the library for this body: `on_air` receives the bytes to send,
    // `work` is room the encoder needs on the way.
    std::vector<std::uint8_t> on_air(rf::format_frame_bytes(format, body.size()));
    std::vector<std::uint8_t> work(rf::format_work_capacity(body.size()));
    // `sent` is how many bytes of `on_air` the encoder filled. The next step is given just those,
    // so unused room at the end never turns into bits.
    const std::size_t sent = rf::encode_format_body(compiled, body, on_air, work);
    std::string bits(rf::format_frame_bits(format, body.size()), '\0');
    // The arguments are evaluated before the resize, so the writer sees the string at its full
    // size, and its return value then trims it.
    bits.resize(rf::write_format_frame_bits(format, std::span(on_air).first(sent), bits));
    return bits;
}

// The bits of the frame of `body` under `format`.
py::str build_bytes(const rf::FrameFormat& format, std::span<const std::uint8_t> body)
{
    // The default format has its own library function, which takes the body without the size tests
    // of build_formatted.
    if (format != rf::DEFAULT_FORMAT) {
        return ascii_str(build_formatted(format, body));
    }
    return ascii_str(working_on(body.size(), [&] { return rf::build(body); }));
}

// build: bytes as they are, a str as the hex radioframe build reads.
py::str build(const py::handle& payload, const py::handle& format_object)
{
    // Resolved before the payload is looked at, so when both arguments are wrong the error is
    // about the format.
    const rf::FrameFormat format = format_argument(format_object);
    const ByteView view(payload, "payload");
    // The type of the payload decides how it is read, not its content: the str "01" is the single
    // byte 0x01, while b"01" is the two bytes 0x30 and 0x31.
    if (!PyUnicode_Check(payload.ptr())) {
        return build_bytes(format, view.bytes());
    }
    const std::string_view text = view.text();
    // Two digits make a byte, so half the characters is the most the text can give. An 0x or
    // spaces make it fewer: "0x0b" gets room for two bytes and yields one, and the resize below
    // drops the rest.
    std::vector<std::uint8_t> body(text.size() / 2);
    const rf::ParsedBytes parsed = rf::hex_to_bytes(text, body);
    if (parsed.error != rf::ParseError::none) {
        parse_failed(parsed.error, text, parsed.at);
    }
    body.resize(parsed.size);
    return build_bytes(format, body);
}

// inspect under a format other than the default: the first frame the
// scanner finds in the capture (one it ends inside is not valid, its check
// not received), `preamble_at` where the format's preamble would start.
Frame inspect_formatted(const ScanArgument& frames, std::string_view capture)
{
    const rf::FrameFormat& format = frames.format;
    rf::ScanSettings settings;
    // A bare pointer: `frames` in the caller shares ownership of the scan format and must outlive
    // the scanner that reads through it.
    settings.format = frames.scan.get();
    const auto scanner = std::make_unique<rf::FrameScanner>();
    rf::ScannedFrame scanned;
    const bool found = working_on(capture.size(), [&] {
        // The order matters: start sets the format and the input form, feed hands over the whole
        // capture at once, and finish marks its end, so that a frame the capture cuts short can
        // still come out of scan_next. One call of scan_next is enough, as the first frame is the
        // one reported. Nothing in here may touch a Python object, since the GIL may be released.
        rf::scan_start(*scanner, settings, rf::BitForm::text);
        rf::scan_feed(*scanner, std::span(reinterpret_cast<const std::uint8_t*>(capture.data()),
                                          capture.size()));
        rf::scan_finish(*scanner);
        return rf::scan_next(*scanner, scanned) == rf::ScanStep::frame;
    });
    if (!found) {
        throw py::value_error("no sync word");
    }
    // The check size is given explicitly, because the member's default initialiser holds that of
    // the default format.
    Frame frame{rf::found_frame(scanned), std::nullopt, std::nullopt, rf::check_bytes(format)};
    // The offset is made signed before the subtraction, as the preamble may begin before the
    // capture does: a sync word at 20 behind a 32-bit preamble gives -12.
    frame.preamble_at = static_cast<std::int64_t>(frame.found.offset) - format.preamble.bits;
    return frame;
}

// Chooses between the library's own inspect for the default frame and a scan for other formats.
// Both paths work on the same view, which lives until the frame has been made.
Frame inspect(const py::handle& capture, const py::handle& format_object)
{
    const ScanArgument frames = scan_argument(format_object);
    const ByteView view(capture, "capture");
    // Any length goes, so an empty capture is not refused here; it ends in the "no sync" error of
    // the path taken.
    check_accepted(view.text(), ANY_LENGTH);
    // The test is on the scan data, not on the format: a format that differs from the default in
    // its preamble alone has none either, and takes the default path.
    if (frames.scan != nullptr) {
        return inspect_formatted(frames, view.text());
    }
    const rf::InspectedFrame inspected =
        working_on(view.text().size(), [&] { return rf::inspect(view.text()); });
    // On this path a negative position is the library's sign for no frame. In inspect_formatted a
    // negative one can belong to a frame that was found, so the two must not share this test.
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

// The format argument of decode and encode.
constexpr std::string_view DEFAULT_FORMAT_PARAMETER = R"(
format : Format, str or None
    None, or the default format: framecodec's steps keep its frame, and
    any other format raises ValueError.)";

// Puts a docstring together in numpydoc order from the parts that differ between functions.
// Callers indent continuation lines inside `returns` and `raises` themselves, with a newline and
// four spaces, since the text is inserted as it stands.
std::string conversion_doc(std::string_view summary, std::string_view name,
                           std::string_view returns, std::string_view raises,
                           std::string_view example, std::string_view more_parameters = {})
{
    std::string doc(summary);
    doc += "\n\nParameters\n----------\n";
    doc += name;
    doc += " : ";
    doc += BITS_PARAMETER;
    // Follows the first parameter directly, so a text passed here has to begin with its own line
    // break, as DEFAULT_FORMAT_PARAMETER does.
    doc += more_parameters;
    doc += "\n\nReturns\n-------\nstr\n    ";
    doc += returns;
    doc += "\n\nRaises\n------\nValueError\n    ";
    doc += raises;
    // The same for every conversion, because ByteView raises it before any policy is applied.
    doc += "\nTypeError\n    When the argument is no text, bytes or buffer of one-byte items.";
    doc += "\n\nExamples\n--------\n>>> import radioframe\n";
    doc += example;
    return doc;
}

// Has no full stop, so that the codecs can go on with ", or has fewer than ..." while the line
// codes use it alone.
constexpr const char* NUL_REFUSED =
    "When the argument holds a NUL byte, which no argument can hold";

// The lambdas take plain handles, so pybind11 lets any object through and ByteView decides what is
// accepted. The docstring is a temporary that lives until its m.def call ends; pybind11 keeps a
// copy of the text.
void define_codecs(py::module_& m)
{
    m.def(
        "decode",
        [](const py::handle& c, const py::handle& format) {
            return convert_default(c, format, &rf::decode, FRAMECODEC_DECODE);
        },
        py::arg("capture"), py::kw_only(), py::arg("format") = py::none(),
        conversion_doc(
            "The plain frame of a capture, as ``framecodec d CAPTURE`` prints it.", "capture",
            "The plain frame behind the first accepted sync pattern as bit text,\n    or '' "
            "when there is none.",
            std::string(NUL_REFUSED) +
                ", or\n    has fewer than 4 or more than 65536 bytes; for another format.",
            ">>> radioframe.decode(radioframe.build(b'\\x01\\xff'))[64:80]\n'0000000111111111'\n",
            DEFAULT_FORMAT_PARAMETER)
            .c_str());
    // The example holds because decode gives the plain frame and encode whitens it again, which
    // leads back to the bits build made.
    m.def(
        "encode",
        [](const py::handle& f, const py::handle& format) {
            return convert_default(f, format, &rf::encode, FRAMECODEC_ENCODE);
        },
        py::arg("frame"), py::kw_only(), py::arg("format") = py::none(),
        conversion_doc(
            "The bits to send of a plain frame, as ``framecodec e FRAME`` prints them.", "frame",
            "The whitened frame as bit text without the final newline, or ''\n    "
            "without a sync pattern.",
            std::string(NUL_REFUSED) +
                ", or\n    has fewer than 4 or more than 65536 bytes; for another format.",
            ">>> plain = radioframe.decode(radioframe.build(b'\\x00'))\n"
            ">>> radioframe.encode(plain) == radioframe.build(b'\\x00')\nTrue\n",
            DEFAULT_FORMAT_PARAMETER)
            .c_str());
    // Takes no format and so goes straight to convert_text, with the narrower bounds of 4 to 2048.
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

// These codes check no length, so the empty text reaches the library function too, and a NUL byte
// is the one content refused.
void define_line_codes(py::module_& m)
{
    // The positions in the docstring count from 0. In the example '101100110100', dropping 3, 7,
    // 10 and 11 takes out 1, 1, 0 and 0 and leaves '10100101'.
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
    // The output has another length than the input: '10' becomes '11' and '000', five chips for
    // two bits.
    m.def(
        "expand", [](const py::handle& b) { return convert_text(b, &rf::expand, ANY_LENGTH); },
        py::arg("bits"),
        conversion_doc("Bits as pulse-width chips, as ``chipcodec d BITS`` prints them.", "bits",
                       "'000' for every '0', '11' for every other character.", NUL_REFUSED,
                       ">>> radioframe.expand('10')\n'11000'\n")
            .c_str());
    // Works on whole runs, so '11000' is a run of two ones, 2 div 2 = 1, and a run of three zeros,
    // 3 div 3 = 1, giving '10'. A remainder is dropped: four zeros still make one '0'.
    m.def(
        "collapse", [](const py::handle& b) { return convert_text(b, &rf::collapse, ANY_LENGTH); },
        py::arg("chips"),
        conversion_doc("Pulse-width chips as bits, as ``chipcodec e CHIPS`` prints them.", "chips",
                       "Each run of k zero chips as k div 3 zeros, each run of k one chips\n    "
                       "as k div 2 ones.",
                       NUL_REFUSED, ">>> radioframe.collapse('11000')\n'10'\n")
            .c_str());
}

// A raw string, so the \x0b in the example stays an escape for Python to read. The last example is
// 1010 for the preamble, 00101101 for the sync word, then 00000001 and 11111111 for the payload,
// 28 bits in all, with no whitening or check to change or extend them.
constexpr const char* BUILD_DOC =
    R"(The bits to send of a frame, as ``radioframe build HEX`` prints them.

Parameters
----------
payload : str, bytes or a buffer of bytes
    The frame's bytes from the length byte on. A str is hex text as
    radioframe build reads it (either case, an optional 0x, spaces
    ignored, two digits a byte); bytes and other buffers are the bytes.
format : Format, str or None
    The frame's format, as ``radioframe build --format`` takes it; None
    for the default format. Under another format `payload` is the
    frame's bytes behind the sync word without the check sequence (the
    length byte first, where the format has one).

Returns
-------
str
    The frame behind the preamble and the sync word, whitened, as
    ``framecodec e`` sends it; under another format exactly the frame's
    bits: preamble, sync word, the bytes whitened with the check
    sequence behind them.

Raises
------
ValueError
    When a str is not hex, as 'column 3: not a hex digit 'x''; for a
    format's text that does not parse; for a payload of another size than
    a fixed length, or an empty one where the format has a length byte.
TypeError
    When the payload is no text, bytes or buffer of one-byte items.

Examples
--------
>>> import radioframe
>>> radioframe.build("0b01a0") == radioframe.build(b"\x0b\x01\xa0")
True
>>> radioframe.build("01ff", format="preamble={4}a,sync={8}2d,whitening=none,check=none,scrambler=none")
'1010001011010000000111111111'
)";

// The column in the message comes from parse_failed and counts from 1, over the text as given,
// with any 0x or spaces included.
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

// In the example a5 is 10100101 and the count of 6 keeps 101001. The count may be smaller than the
// digits give, but not larger.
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

// The leading "1" in the example moves the frame one character to the right, hence a preamble_at
// of 1 and not 0.
constexpr const char* INSPECT_DOC =
    R"(The frame of a capture, as ``radioframe inspect --json`` reports it.

Parameters
----------
capture : str, bytes or a buffer of bytes
    Bit text of any length, read as framecodec reads its argument.
format : Format, str or None
    The frame's format, as ``radioframe inspect --format`` takes it; None
    for the default format. Under another format the frame is the first
    that `scan` finds in the capture, `preamble_at` where the format's
    preamble would start in front of its sync word.

Returns
-------
Frame
    The frame behind the first accepted sync pattern, with `preamble_at`,
    where its preamble starts (past 2^31 characters too).

Raises
------
ValueError
    'no sync pattern' when framecodec would find no frame, 'no sync word'
    when none of another format's stands in the capture, for a format's
    text that does not parse, and for a NUL byte.

Examples
--------
>>> import radioframe
>>> radioframe.inspect("1" + radioframe.build(b"\x01\x42")).preamble_at
1
)";

}  // namespace

// Calling inspect returns a Frame, so that class has to be registered with pybind11 by the time of
// the call.
void define_conversions(py::module_& m)
{
    define_codecs(m);
    define_line_codes(m);
    // Bound without a lambda, as build already takes plain handles and picks its own reading of
    // them.
    m.def("build", &build, py::arg("payload"), py::kw_only(), py::arg("format") = py::none(),
          BUILD_DOC);
    // parse_hex and parse_rows differ just in the parser they hand to parsed_text; buffer sizing,
    // errors and trimming are shared there.
    m.def(
        "parse_hex", [](const py::handle& t) { return parsed_text(t, &rf::hex_to_bits); },
        py::arg("text"), PARSE_HEX_DOC);
    m.def(
        "parse_rows", [](const py::handle& t) { return parsed_text(t, &rf::row_to_bits); },
        py::arg("text"), PARSE_ROWS_DOC);
    m.def("inspect", &inspect, py::arg("capture"), py::kw_only(), py::arg("format") = py::none(),
          INSPECT_DOC);
}

}  // namespace pybinding
