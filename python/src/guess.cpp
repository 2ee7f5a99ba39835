// guess: the library's format search over captures given as scan takes
// them, its answer a Format and a report with the keys of
// radioframe guess --json.
#include <pybind11/pybind11.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "binding.hpp"
#include "radioframe/format.hpp"
#include "radioframe/guess.hpp"

namespace rf = radioframe;

namespace pybinding {
namespace {

// Bytes of a capture read in one step by the bit text rule.
constexpr std::size_t STEP = std::size_t{1} << 16;

// Raises ValueError in Python and never returns, so callers need no code for what follows a
// refusal. Captures are numbered from 1.
[[noreturn]] void capture_refused(std::size_t number, const std::string& message)
{
    throw py::value_error("capture " + std::to_string(number) + ": " + message);
}

// One capture as bit text, read as scan reads `form`.
std::string capture_bits(const ByteView& view, std::string_view form, std::size_t number)
{
    const std::span<const std::uint8_t> input = view.bytes();
    std::string bits;
    // One input byte for each bit, where any value but 0 counts as a one: the bytes 00 01 ff give
    // "011".
    if (form == "unpacked") {
        bits.reserve(input.size());
        for (const std::uint8_t b : input) {
            bits += b != 0 ? '1' : '0';
        }
    } else if (form == "packed") {
        bits.reserve(8 * input.size());
        for (const std::uint8_t b : input) {
            // High bit first, so the byte 0xA5 gives "10100101". The result is always a multiple
            // of 8 bits long, as the form has no way to say that the last byte is partly used.
            for (unsigned i = 0; i < 8; ++i) {
                bits += ((b >> (7U - i)) & 1U) != 0 ? '1' : '0';
            }
        }
    } else {
        // Only 'bits' gets here, since read_captures has refused unknown forms and handles
        // 'rtl433' itself. One reader serves all steps of a capture, so that what it tracks
        // carries over from one block to the next.
        rf::BitTextReader reader;
        // No larger than the capture, so many short captures don't each cost a full block.
        std::vector<std::uint8_t> block(std::min(STEP, input.size()));
        // Moves on by STEP of input however many bits came out, since got may be smaller than the
        // block. A capture of 100000 bytes takes two steps, at 0 and at 65536.
        for (std::size_t at = 0; at < input.size(); at += STEP) {
            const std::size_t got = rf::read_bit_text(input.subspan(at), block, reader);
            // Checked before the block is appended, so a refused capture ends the whole call and
            // no part of it is searched.
            if (reader.refused) {
                capture_refused(number, not_a_bit_message(reader));
            }
            bits.append(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got));
        }
    }
    return bits;
}

// The captures of `items`: each a capture written as `form`, or under
// 'rtl433' pieces of rtl_433's output, whose every row is a capture.
std::vector<std::string> read_captures(const py::handle& items, std::string_view form)
{
    // Comes before the captures are looked at, so a misspelled form is reported even for an empty
    // list.
    if (form != "bits" && form != "unpacked" && form != "packed" && form != "rtl433") {
        throw py::value_error("form is '" + std::string(form) +
                              "'; it takes 'bits', 'unpacked', 'packed' or 'rtl433'");
    }
    // Both can be iterated in Python, so without this test a single str would be taken apart into
    // captures of one character each.
    if (PyUnicode_Check(items.ptr()) || PyBytes_Check(items.ptr())) {
        throw py::type_error("captures must be a list of captures, not one str or bytes");
    }
    std::vector<std::string> captures;
    rf::Rtl433Reader reader;
    std::vector<rf::Rtl433Row> rows;
    std::uint64_t line_number = 0;
    for (const py::handle item : py::iter(items)) {
        // The view lasts for one turn of the loop, so the bits are copied into strings of their
        // own before the next item is taken.
        const ByteView view(item, "capture");
        if (form != "rtl433") {
            captures.push_back(capture_bits(view, form, captures.size() + 1));
            continue;
        }
        std::string_view text = view.text();
        while (!text.empty()) {
            // find gives npos when the last line has no newline, and min turns that into the rest
            // of the text. For "ab\r\ncd", end is 3 and then 2; the second cap below keeps
            // remove_prefix from going past the end.
            const std::size_t end = std::min(text.find('\n'), text.size());
            std::string_view line = text.substr(0, end);
            text.remove_prefix(std::min(end + 1, text.size()));
            if (!line.empty() && line.back() == '\r') {
                line.remove_suffix(1);
            }
            // Counts blank lines too, so the number matches what an editor shows for the same
            // output.
            ++line_number;
            const rf::Rtl433Line read = rtl433_rows(reader, line, rows);
            // Goes by the count returned for this line and not by the size of rows, which is
            // reused from line to line.
            for (std::size_t i = 0; i < read.rows; ++i) {
                captures.push_back(row_bits(rows[i], line_number));
            }
        }
    }
    return captures;
}

// The format of a guess, as the library writes it for radioframe guess.
// After the sync word, the default's preamble and sync word stand in front.
std::optional<rf::FrameFormat> as_format(const rf::GuessedFormat& g, bool after_sync)
{
    rf::FrameFormat f = rf::guess_frame_format(g);
    // In this mode the captures start behind the sync word, so the search has none to report, yet
    // a format needs both fields. They are filled in before the validity test, which looks at the
    // whole format.
    if (after_sync) {
        f.preamble = rf::DEFAULT_FORMAT.preamble;
        f.sync = rf::DEFAULT_FORMAT.sync;
    }
    if (!rf::format_valid(f)) {
        return std::nullopt;
    }
    return f;
}

py::object format_object(const std::optional<rf::FrameFormat>& format)
{
    // An empty optional from as_format becomes None. The Format returned and the texts in the
    // report are all made through here.
    return format ? py::cast(Format{*format, nullptr}) : py::none();
}

// Fills the digits from the right, so the width is fixed and zeros stay in front: 0x07 with 2
// digits gives "07". Anything above the digits asked for is dropped, and 0 digits give an empty
// string.
std::string hex_of(std::uint64_t value, int digits)
{
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string out(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i) {
        out[static_cast<std::size_t>(i)] = DIGITS[value & 0xFU];
        value >>= 4U;
    }
    return out;
}

std::string_view failure_message(rf::GuessStatus status)
{
    switch (status) {
        case rf::GuessStatus::no_captures:
            return "no captures: give the captures of one device, at least two frames of one "
                   "length";
        case rf::GuessStatus::single_frame:
            return "a single frame: the check sequence needs at least two frames of one length, "
                   "and a third of another length to separate init from xorout";
        case rf::GuessStatus::no_sync:
            return "the captures share no sync word behind an alternating preamble (with "
                   "after_sync, each capture starts behind its sync word)";
        case rf::GuessStatus::no_pair:
            return "no two frames have one length: the check's polynomial needs two frames of "
                   "one length";
        // Takes in every status not named above. guess asks for a message only when no format was
        // found, so the text can speak of a failure.
        default:
            return "no check sequence of 8, 16, 24 or 32 bits explains two of the captures";
    }
}

py::dict check_report(const rf::GuessedFormat& f)
{
    // Four bits to a digit, so poly, init and xorout of a 16-bit check are each written with 4
    // digits.
    const int digits = f.check.width / 4;
    py::dict check;
    // A null name marks a check without one. It has to be caught here, since py::str can't be made
    // from a null pointer.
    check["name"] = f.check_name != nullptr ? py::object(py::str(f.check_name)) : py::none();
    check["width"] = f.check.width;
    check["poly"] = hex_of(f.check.poly, digits);
    check["init"] = hex_of(f.check.init, digits);
    check["xorout"] = hex_of(f.check.xorout, digits);
    check["reflected"] = f.check.reflected;
    check["order"] = f.check_low_first ? "low-first" : "high-first";
    check["from"] = f.check_from;
    check["over"] = f.check_over_air ? "air" : "plain";
    check["init_settled"] = f.init_settled;
    check["captures"] = f.explained;
    return check;
}

// The report of a search that found a format, with radioframe guess
// --json's keys: "format" and "alternatives" hold the formats' texts.
py::dict found_report(const rf::GuessResult& r, bool after_sync)
{
    // Entry 0 is the answer and the rest are alternatives. It is read without looking at the
    // count, so this may only be called for a result whose status is found.
    const rf::GuessedFormat& f = r.formats[0];
    const std::optional<rf::FrameFormat> answer = as_format(f, after_sync);
    py::dict report;
    report["format"] = answer ? py::object(py::str(format_object(answer))) : py::none();
    report["captures"] = r.captures;
    report["explained"] = f.explained;
    if (after_sync) {
        report["sync"] = py::none();
    } else {
        // Rounds up to whole digits: 10 sync bits need 3.
        const int digits = (f.sync_bits + 3) / 4;
        py::dict sync;
        sync["bits"] = f.sync_bits;
        // The bits are moved to the left edge of the digits, with zeros filling the end: the 10
        // bits 0x2D5 are shifted by 2 and written "b54". A 64-bit sync word fills its 16 digits
        // and isn't shifted. The reader needs "bits" beside it to know where the word ends.
        sync["hex"] = hex_of(f.sync << static_cast<unsigned>(4 * digits - f.sync_bits), digits);
        sync["preamble_bits"] = f.preamble_bits;
        sync["captures"] = r.with_sync;
        report["sync"] = sync;
    }
    report["whitening"] = f.whitening == rf::GuessWhitening::pn9         ? "pn9"
                          : f.whitening == rf::GuessWhitening::pn9_ccitt ? "pn9-ccitt"
                                                                         : "none";
    py::dict length;
    // For a fixed length the number is part of the text, as in "fixed:12".
    length["rule"] = f.length == rf::GuessLength::byte ? std::string("byte")
                     : f.length == rf::GuessLength::byte_check
                         ? std::string("byte+check")
                         : "fixed:" + std::to_string(f.fixed_bytes);
    length["at"] = f.length_at;
    length["captures"] = r.fitting;
    report["length"] = length;
    report["check"] = check_report(f);
    report["scrambler"] = f.scrambler == rf::GuessScrambler::chain ? "chain" : "none";
    py::list alternatives;
    bool more = r.more;
    for (std::uint32_t i = 1; i < r.count; ++i) {
        const std::optional<rf::FrameFormat> other = as_format(r.formats[i], after_sync);
        if (other) {
            alternatives.append(py::str(format_object(other)));
        } else {
            // A format that fails the validity test can't be written as text. Setting more still
            // tells the caller that the list doesn't hold every alternative.
            more = true;
        }
    }
    report["alternatives"] = alternatives;
    report["more"] = more;
    py::list open;
    // r.open is a set of bits, one for each part in the table, and the entries come out in the
    // table's order. With no bit set the list is empty, meaning that the captures settled
    // everything.
    for (const rf::GuessOpenPart& part : rf::GUESS_OPEN_PARTS) {
        if ((r.open & part.bit) != 0) {
            py::dict entry;
            entry["part"] = part.part;
            entry["settle"] = part.settle;
            open.append(entry);
        }
    }
    report["open"] = open;
    return report;
}

py::tuple guess(const py::handle& items, bool after_sync, std::string_view form)
{
    const std::vector<std::string> captures = read_captures(items, form);
    // The views point into the strings of captures, which must stay alive and unchanged until the
    // search is done.
    const std::vector<std::string_view> views(captures.begin(), captures.end());
    // Made anew for each call, so two threads that search at once while the lock is released don't
    // share it.
    const auto workspace = std::make_unique<rf::GuessWorkspace>();
    rf::GuessResult result;
    {
        // Other Python threads can run during the search. Nothing in this block may touch a Python
        // object, which is why the captures were copied into C++ strings first. The closing brace
        // takes the lock back before any dict is built or error raised.
        const py::gil_scoped_release unlocked;
        result = rf::guess_format(views, {after_sync}, *workspace);
    }
    // Too few captures is a mistake in the call and raises. A search that ran but found nothing is
    // an answer, so it returns None with a report that says why.
    if (result.status == rf::GuessStatus::no_captures ||
        result.status == rf::GuessStatus::single_frame) {
        throw py::value_error(std::string(failure_message(result.status)));
    }
    if (result.status != rf::GuessStatus::found) {
        py::dict report;
        report["format"] = py::none();
        report["error"] = std::string(failure_message(result.status));
        return py::make_tuple(py::none(), report);
    }
    return py::make_tuple(format_object(as_format(result.formats[0], after_sync)),
                          found_report(result, after_sync));
}

// The example's six frames come in three lengths, two of each, which meets the need stated in
// failure_message for two frames of one length and a third of another. That is why its "open" list
// is empty.
constexpr const char* GUESS_DOC = R"(A device's frame format, found from its captures alone.

As ``radioframe guess`` finds it: the sync word (8 to 64 bits behind an
alternating preamble), the whitening (none, PN9 or PN9 in the other bit
order), the length rule and the check sequence (a CRC of 8, 16, 24 or 32
bits, any polynomial, init and final XOR, reflected or not, either byte
order), from captures with junk in front, bits behind and frames of
several lengths.

Parameters
----------
captures : iterable of str, bytes or buffers of bytes
    The captures of one device, each written as `form` (a list, not one
    str). Under 'rtl433', pieces of rtl_433's output (a file's lines, or
    its whole text), every row in them a capture.
after_sync : bool
    Whether each capture starts at the first bit behind its sync word, as
    rtl_433's flex decoder prints rows once told the sync word.
form : {'bits', 'unpacked', 'packed', 'rtl433'}
    How the captures are written, as for `scan`.

Returns
-------
tuple of (Format or None, dict)
    The format found, which `scan` reads every capture it explains with,
    or None when none is found. The report has the
    keys of ``radioframe guess --json``: "format" (the format's text),
    "captures", "explained", "sync", "whitening", "length", "check",
    "scrambler", "alternatives" (the texts of the formats that explain
    the captures as well), "more", and "open" (each part the captures
    leave open, with what settles it); without a format, "format" None
    and "error", why.

Raises
------
ValueError
    For no captures, or a single frame (a check sequence needs at least
    two); for a capture that is no bit text (its number, line and column
    in front) or a row of rtl_433's output that gives no bits.
TypeError
    When `captures` is one str or bytes, or holds something else.

Examples
--------
>>> import radioframe
>>> frames = ["0548656c6c6f", "05576f726c64", "0348692e", "03616263", "024f4b", "024e6f"]
>>> found, report = radioframe.guess([radioframe.build(f, format="cc1101") for f in frames])
>>> found == radioframe.Format("cc1101"), report["explained"], report["open"]
(True, 6, [])
)";

}  // namespace

void define_guess(py::module_& m)
{
    // after_sync and form can only be given by name, so a call can't pass a form where the flag is
    // expected.
    m.def("guess", &guess, py::arg("captures"), py::kw_only(), py::arg("after_sync") = false,
          py::arg("form") = "bits", GUESS_DOC);
}

}  // namespace pybinding
