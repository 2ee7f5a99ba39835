// scan and Scanner: the frame scanner over a whole input or a stream in
// pieces, bit text read by the one rule of the library, the signals checked
// between the steps of a long input.
#include <pybind11/pybind11.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "binding.hpp"
#include "radioframe/bittext.hpp"
#include "radioframe/hextext.hpp"
#include "radioframe/rows.hpp"
#include "radioframe/rtl433.hpp"
#include "radioframe/scanner.hpp"

namespace rf = radioframe;

namespace pybinding {

std::string not_a_bit_message(const rf::BitTextReader& reader)
{
    return "line " + std::to_string(reader.refused_line) + ", column " +
           std::to_string(reader.refused_column) + ": not a bit " +
           std::string(rf::quoted_char(static_cast<char>(reader.refused_byte)));
}

namespace {

// The form of rtl_433's output: its rows are bit text.
constexpr std::string_view RTL433 = "rtl433";

// Bytes of input read in one step, between two looks at the signals.
constexpr std::size_t STEP = std::size_t{1} << 16;

rf::BitForm bit_form(std::string_view form)
{
    if (form == "bits" || form == RTL433) {
        return rf::BitForm::text;
    }
    if (form == "unpacked") {
        return rf::BitForm::unpacked;
    }
    if (form == "packed") {
        return rf::BitForm::packed;
    }
    throw py::value_error("form is '" + std::string(form) +
                          "'; it takes 'bits', 'unpacked', 'packed' or 'rtl433'");
}

rf::ScanSettings scan_settings(std::int32_t preamble_bits, std::int32_t sync_errors,
                               bool after_sync, const rf::ScanFormat* format)
{
    if (preamble_bits < 0 || preamble_bits > rf::SCAN_MAX_PREAMBLE_BITS) {
        throw py::value_error("preamble_bits is " + std::to_string(preamble_bits) +
                              "; it takes 0 to " + std::to_string(rf::SCAN_MAX_PREAMBLE_BITS));
    }
    if (sync_errors < 0 || sync_errors > rf::SCAN_MAX_SYNC_ERRORS) {
        throw py::value_error("sync_errors is " + std::to_string(sync_errors) + "; it takes 0 to " +
                              std::to_string(rf::SCAN_MAX_SYNC_ERRORS));
    }
    rf::ScanSettings settings;
    settings.preamble_bits = preamble_bits;
    settings.sync_errors = sync_errors;
    settings.after_sync = after_sync;
    settings.format = format;
    return settings;
}

// The message for bit text with a byte in it that is no bit, blank or line
// end, as radioframe scan --stream gives it, the line and column in front;
// with a hint where the whole `input` reads as unpacked bits.
[[noreturn]] void not_a_bit(const rf::BitTextReader& reader, std::span<const std::uint8_t> input)
{
    std::string message = not_a_bit_message(reader);
    if (std::all_of(input.begin(), input.end(), [](std::uint8_t c) { return c <= 1; })) {
        message += " (these bytes read as unpacked bits: pass form='unpacked')";
    }
    throw py::value_error(message);
}

// Reads bit text by the library's rule, only to find a byte it refuses.
void check_bit_text(std::span<const std::uint8_t> input, rf::BitTextReader reader,
                    SignalCheck& check)
{
    std::array<std::uint8_t, STEP> block{};
    for (std::size_t at = 0; at < input.size(); at += STEP) {
        rf::read_bit_text(input.subspan(at), block, reader);
        if (reader.refused) {
            not_a_bit(reader, input);
        }
        check();
    }
}

void collect(rf::FrameScanner& scanner, std::vector<rf::FoundFrame>& found)
{
    rf::ScannedFrame frame;
    while (rf::scan_next(scanner, frame) == rf::ScanStep::frame) {
        found.push_back(rf::found_frame(frame));
    }
}

// Feeds `input` to the scanner a step at a time, the frames found into
// `found`; bit text through the library's rule, its refusal a ValueError.
// Returns the bits fed.
std::uint64_t feed(rf::FrameScanner& scanner, std::span<const std::uint8_t> input,
                   rf::BitTextReader& reader, std::vector<rf::FoundFrame>& found,
                   SignalCheck& check)
{
    std::array<std::uint8_t, STEP> block{};
    std::uint64_t bits = 0;
    for (std::size_t at = 0; at < input.size(); at += STEP) {
        std::span<const std::uint8_t> piece = input.subspan(at, std::min(STEP, input.size() - at));
        if (scanner.form == rf::BitForm::text) {
            piece = std::span(block).first(rf::read_bit_text(piece, block, reader));
            if (reader.refused) {
                not_a_bit(reader, input);
            }
        }
        bits += scanner.form == rf::BitForm::packed ? 8 * piece.size() : piece.size();
        rf::scan_feed(scanner, piece);
        collect(scanner, found);
        check();
    }
    return bits;
}

// The bytes of the check sequence of the frames a scan with `settings` finds.
std::size_t check_bytes_of(const rf::ScanSettings& settings)
{
    return rf::check_bytes(settings.format != nullptr ? settings.format->compiled.format
                                                      : rf::DEFAULT_FORMAT);
}

py::list frame_list(std::vector<rf::FoundFrame>&& found, std::size_t check_bytes)
{
    py::list list(found.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        list[i] = py::cast(Frame{std::move(found[i]), std::nullopt, std::nullopt, check_bytes});
    }
    return list;
}

}  // namespace

namespace {

// The message for a row of rtl_433's output that gives no bits, its line,
// column (in the line) and row (in the line) in front, as radioframe scan
// names them.
[[noreturn]] void row_failed(std::uint64_t line, std::size_t at, std::size_t row,
                             std::string_view message)
{
    throw py::value_error("line " + std::to_string(line) + ", column " + std::to_string(at + 1) +
                          ": row " + std::to_string(row) + ": " + std::string(message));
}

}  // namespace

std::string row_bits(const rf::Rtl433Row& row, std::uint64_t line)
{
    std::string bits(rf::row_bits_capacity(row), '\0');
    const rf::RowBits parsed = rf::row_to_bit_text(row, bits);
    if (parsed.error != rf::RowError::none) {
        std::string message(rf::row_message_capacity(row), '\0');
        message.resize(rf::write_row_message(row, parsed, message));
        row_failed(line, parsed.column - 1, row.row, message);
    }
    bits.resize(parsed.size);
    return bits;
}

rf::Rtl433Line rtl433_rows(rf::Rtl433Reader& reader, std::string_view line,
                           std::vector<rf::Rtl433Row>& rows)
{
    rows.resize(std::max(rows.size(), std::size_t{16}));
    rf::Rtl433Line read = rf::rtl433_read_line(reader, line, rows);
    if (read.too_small) {
        rows.resize(read.rows);
        read = rf::rtl433_read_line(reader, line, rows);
    }
    return read;
}

namespace {

// rtl_433's output in pieces: read line by line by the library's reader,
// each row scanned as a record of its own, its frames with the row's place.
class Rtl433Scan {
   public:
    explicit Rtl433Scan(const rf::ScanSettings& settings) : settings_(settings) {}

    void feed(std::string_view text, std::vector<Frame>& frames)
    {
        std::size_t at = 0;
        if (!pending_.empty()) {
            const std::size_t end = text.find('\n');
            pending_.append(text.substr(0, end));
            if (end == std::string_view::npos) {
                return;
            }
            const std::string line = std::move(pending_);
            pending_.clear();
            read_line(line, frames);
            at = end + 1;
        }
        for (std::size_t end = text.find('\n', at); end != std::string_view::npos;
             end = text.find('\n', at)) {
            read_line(text.substr(at, end - at), frames);
            at = end + 1;
        }
        pending_.assign(text.substr(at));
    }

    void finish(std::vector<Frame>& frames)
    {
        if (!pending_.empty()) {
            const std::string line = std::move(pending_);
            pending_.clear();
            read_line(line, frames);
        }
    }

    std::uint64_t bits() const { return bits_; }

   private:
    void read_line(std::string_view line, std::vector<Frame>& frames)
    {
        ++line_;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const rf::Rtl433Line read = rtl433_rows(reader_, line, rows_);
        Rtl433Place place;
        place.line = line_;
        for (std::size_t i = 0; i < rf::RTL433_LEVELS; ++i) {
            const rf::Rtl433Value& value = read.levels[i];
            if (value.present) {
                place.levels.push_back(
                    {std::string(rf::rtl433_level_name(static_cast<rf::Rtl433Level>(i))),
                     std::string(value.text), value.quoted});
            }
        }
        for (std::size_t i = 0; i < read.rows; ++i) {
            const std::string text = row_bits(rows_[i], line_);
            place.row = rows_[i].row;
            scan_row(text, place, frames);
        }
        if (PyErr_CheckSignals() != 0) {
            throw py::error_already_set();
        }
    }

    void scan_row(const std::string& text, const Rtl433Place& place, std::vector<Frame>& frames)
    {
        const auto* const data = reinterpret_cast<const std::uint8_t*>(text.data());
        rf::scan_start(*scanner_, settings_, rf::BitForm::text);
        rf::scan_feed(*scanner_, std::span(data, text.size()));
        rf::scan_finish(*scanner_);
        bits_ += text.size();
        std::vector<rf::FoundFrame> found;
        collect(*scanner_, found);
        std::transform(
            found.begin(), found.end(), std::back_inserter(frames), [&](rf::FoundFrame& f) {
                return Frame{std::move(f), std::nullopt, place, check_bytes_of(settings_)};
            });
    }

    rf::ScanSettings settings_;
    std::unique_ptr<rf::FrameScanner> scanner_ = std::make_unique<rf::FrameScanner>();
    rf::Rtl433Reader reader_;
    std::vector<rf::Rtl433Row> rows_;
    std::string pending_;
    std::uint64_t line_ = 0;
    std::uint64_t bits_ = 0;
};

py::list frame_list(std::vector<Frame>&& frames)
{
    py::list list(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        list[i] = py::cast(std::move(frames[i]));
    }
    return list;
}

py::list scan(const py::handle& bits, std::string_view form, std::int32_t preamble_bits,
              std::int32_t sync_errors, bool after_sync, const py::handle& format)
{
    const rf::BitForm bit_form_ = bit_form(form);
    const ScanArgument chosen = scan_argument(format);
    const rf::ScanSettings settings =
        scan_settings(preamble_bits, sync_errors, after_sync, chosen.scan.get());
    const ByteView view(bits, "bits");
    if (form == RTL433) {
        Rtl433Scan reading(settings);
        std::vector<Frame> frames;
        reading.feed(view.text(), frames);
        reading.finish(frames);
        return frame_list(std::move(frames));
    }
    const std::span<const std::uint8_t> input = view.bytes();
    auto state = std::make_unique<rf::FrameScanner>();
    rf::scan_start(*state, settings, bit_form_);
    std::vector<rf::FoundFrame> found;
    working_on(input.size(), [&] {
        SignalCheck check(input.size() >= RELEASE_GIL_AT);
        rf::BitTextReader reader;
        feed(*state, input, reader, found, check);
        rf::scan_finish(*state);
        collect(*state, found);
        return 0;
    });
    return frame_list(std::move(found), check_bytes_of(settings));
}

// The frame scanner with its state, for pieces pushed one after another.
class Scanner {
   public:
    Scanner(std::string_view form, std::int32_t preamble_bits, std::int32_t sync_errors,
            bool after_sync, const py::handle& format)
        : state_(std::make_unique<rf::FrameScanner>()),
          form_(form),
          frames_(scan_argument(format)),
          settings_(scan_settings(preamble_bits, sync_errors, after_sync, frames_.scan.get()))
    {
        if (!rf::scan_start(*state_, settings_, bit_form(form))) {
            throw py::value_error("the scanner does not take these settings");
        }
        if (form == RTL433) {
            rtl433_.emplace(settings_);
        }
    }

    py::list push(const py::handle& chunk)
    {
        const ByteView view(chunk, "chunk");
        const Busy busy(*this);
        if (finished_) {
            throw py::value_error("push after finish: the scanner has ended");
        }
        const std::span<const std::uint8_t> input = view.bytes();
        if (rtl433_) {
            std::vector<Frame> frames;
            rtl433_->feed(view.text(), frames);
            bits_seen_ = rtl433_->bits();
            return frame_list(std::move(frames));
        }
        std::vector<rf::FoundFrame> found;
        working_on(input.size(), [&] {
            SignalCheck check(input.size() >= RELEASE_GIL_AT);
            // A piece with a byte that is no bit text changes nothing.
            if (state_->form == rf::BitForm::text) {
                check_bit_text(input, reader_, check);
            }
            bits_seen_ += feed(*state_, input, reader_, found, check);
            return 0;
        });
        return frame_list(std::move(found), check_bytes_of(settings_));
    }

    py::list finish()
    {
        const Busy busy(*this);
        if (finished_) {
            return py::list();
        }
        finished_ = true;
        if (rtl433_) {
            std::vector<Frame> frames;
            rtl433_->finish(frames);
            bits_seen_ = rtl433_->bits();
            return frame_list(std::move(frames));
        }
        rf::scan_finish(*state_);
        std::vector<rf::FoundFrame> found;
        collect(*state_, found);
        return frame_list(std::move(found), check_bytes_of(settings_));
    }

    std::uint64_t bits_seen() const { return bits_seen_; }
    const std::string& form() const { return form_; }
    std::int32_t preamble_bits() const { return settings_.preamble_bits; }
    std::int32_t sync_errors() const { return settings_.sync_errors; }
    bool after_sync() const { return settings_.after_sync; }
    Format format() const { return Format{frames_.format, frames_.scan}; }
    bool finished() const { return finished_; }

   private:
    // Marks the scanner as working, so that a second thread gets an error
    // instead of sharing its state while the GIL is released.
    class Busy {
       public:
        explicit Busy(Scanner& scanner) : scanner_(scanner)
        {
            if (scanner_.busy_) {
                throw std::runtime_error("the Scanner is in use by another thread");
            }
            scanner_.busy_ = true;
        }
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;
        ~Busy() { scanner_.busy_ = false; }

       private:
        Scanner& scanner_;
    };

    std::unique_ptr<rf::FrameScanner> state_;
    std::string form_;
    // The format, and what settings_ points the scanner at.
    ScanArgument frames_;
    rf::ScanSettings settings_;
    rf::BitTextReader reader_;
    std::optional<Rtl433Scan> rtl433_;
    std::uint64_t bits_seen_ = 0;
    bool finished_ = false;
    bool busy_ = false;
};

constexpr const char* SCAN_DOC = R"(Every frame in a whole input, as ``radioframe scan`` finds them.

Parameters
----------
bits : str, bytes or a buffer of bytes
    The input, read in place (a numpy uint8 array too), written as `form`.
form : {'bits', 'unpacked', 'packed', 'rtl433'}
    'bits': bit text, the characters '0' and '1'; blanks and line ends
    (space, tab, LF, CR, VT, FF) between them carry no bit, as in
    ``radioframe scan --stream``, and any other character is refused.
    'unpacked': one byte a bit, any byte but 0 a one. 'packed': eight bits
    a byte, the most significant first. 'rtl433': rtl_433's output (its
    JSON, CSV, kv or bit-buffer lines), read as ``radioframe scan --from
    rtl433`` reads it: each row a record of its own, its frames with the
    `Frame.line`, `Frame.row` and `Frame.levels` of rtl_433.
preamble_bits : int
    The alternating bits needed right before the sync word, 0 to 32;
    by default radioframe scan's.
sync_errors : int
    The bits of the sync word that may differ from it, 0 to 4; by default
    radioframe scan's.
after_sync : bool
    Whether the input starts at a frame's length byte, its sync word
    already matched (as rtl_433's flex decoder prints rows).
format : Format, str or None
    The frames' format (a `Format` or its text), as ``radioframe scan
    --format`` takes it; None for the default format. Under another
    format, `Frame.bytes` counts the frame's bytes behind the sync word,
    the check values are as wide as its check (None without one),
    `Frame.length_byte` is None under a fixed length, and `Frame.frame`
    holds the frame's plain bytes behind the sync word.

Returns
-------
list of Frame
    The frames in the order of their offsets, which count the bits only;
    a frame the input ends inside comes last, truncated.

Raises
------
ValueError
    For a setting out of range, for a format's text that does not parse
    (with the library's message: 'sync: 8 to 64 bits'), and for bit text
    with a character in it that is no bit, blank or line end, with radioframe's message and its
    place: 'line 1, column 3: not a bit 'x''; for a row of rtl_433's output
    that gives no bits, with the line and column of the row.
TypeError
    When `bits` is no text, bytes or buffer of one-byte items.
KeyboardInterrupt
    On Ctrl-C, within a tenth of a second, however long the input.

Examples
--------
>>> import radioframe
>>> sent = radioframe.build(b"\x03abc")
>>> [(f.offset, f.payload) for f in radioframe.scan("0110 " + sent)]
[(36, b'abc')]
>>> sent = radioframe.build(b"\x02hi", format="cc1101")
>>> [(f.payload, f.bytes) for f in radioframe.scan(sent, format="cc1101")]
[(b'hi', 5)]
)";

constexpr const char* SCANNER_DOC = R"(The frame scanner for a stream given in pieces of any size.

Parameters
----------
form : {'bits', 'unpacked', 'packed', 'rtl433'}
    How the pieces are written, as for `scan`; rtl_433's output may be cut
    anywhere, a line is read once its line end has come (or at finish).
preamble_bits : int
    The alternating bits needed before the sync word, 0 to 32.
sync_errors : int
    The bits of the sync word that may differ, 0 to 4.
after_sync : bool
    Whether the stream starts at a frame's length byte.
format : Format, str or None
    The frames' format, as for `scan`; None for the default format.

Raises
------
ValueError
    For a setting out of range, or a format's text that does not parse.

Notes
-----
Offsets count from the first bit ever pushed. Pushed piece by piece, a
stream gives the frames `scan` gives for it whole. The line and column of
a refused character count from the start of the stream.

Examples
--------
>>> import radioframe
>>> sent = radioframe.build(b"\x03abc")
>>> scanner = radioframe.Scanner()
>>> scanner.push(sent[:100]), len(scanner.push(sent[100:]))
([], 1)
>>> scanner.finish()
[]
)";

constexpr const char* PUSH_DOC = R"(Scans the next piece of the stream.

Parameters
----------
chunk : str, bytes or a buffer of bytes
    The next bits, written as the scanner's form, read in place.

Returns
-------
list of Frame
    The frames whose last bit this piece holds.

Raises
------
ValueError
    After finish(), and for bit text with a character that is no bit,
    blank or line end (the piece is then left unread).
RuntimeError
    When another thread is using the scanner.

Examples
--------
>>> import radioframe
>>> radioframe.Scanner().push("0101 0101\n")
[]
)";

constexpr const char* FINISH_DOC = R"(Ends the stream.

Returns
-------
list of Frame
    The frame the stream ended inside, truncated, and what the search
    behind its sync word still finds. Later calls return [].

Examples
--------
>>> import radioframe
>>> scanner = radioframe.Scanner()
>>> _ = scanner.push(radioframe.build(b"\x05abcde")[:110])
>>> [f.truncated for f in scanner.finish()]
[True]
)";

}  // namespace

void define_scan(py::module_& m)
{
    m.def("scan", &scan, py::arg("bits"), py::kw_only(), py::arg("form") = "bits",
          py::arg("preamble_bits") = rf::SCAN_DEFAULT_PREAMBLE_BITS,
          py::arg("sync_errors") = rf::SCAN_DEFAULT_SYNC_ERRORS, py::arg("after_sync") = false,
          py::arg("format") = py::none(), SCAN_DOC);
    py::class_<Scanner>(m, "Scanner", SCANNER_DOC)
        .def(py::init<std::string_view, std::int32_t, std::int32_t, bool, const py::handle&>(),
             py::kw_only(), py::arg("form") = "bits",
             py::arg("preamble_bits") = rf::SCAN_DEFAULT_PREAMBLE_BITS,
             py::arg("sync_errors") = rf::SCAN_DEFAULT_SYNC_ERRORS, py::arg("after_sync") = false,
             py::arg("format") = py::none())
        .def("push", &Scanner::push, py::arg("chunk"), PUSH_DOC)
        .def("finish", &Scanner::finish, FINISH_DOC)
        .def_property_readonly("bits_seen", &Scanner::bits_seen,
                               "int: Bits pushed so far (blanks and line ends not counted).")
        .def_property_readonly("form", &Scanner::form, "str: How the pieces are written.")
        .def_property_readonly("preamble_bits", &Scanner::preamble_bits,
                               "int: The preamble bits needed before the sync word.")
        .def_property_readonly("sync_errors", &Scanner::sync_errors,
                               "int: The bits of the sync word that may differ.")
        .def_property_readonly("after_sync", &Scanner::after_sync,
                               "bool: Whether the stream starts at a length byte.")
        .def_property_readonly("format", &Scanner::format, "Format: The frames' format.")
        .def_property_readonly("finished", &Scanner::finished,
                               "bool: Whether finish() was called.");
}

}  // namespace pybinding
