// The Python module radioframe._radioframe: the convenience layer and the
// frame scanner for Python. Every conversion is the library's own; this file
// only turns Python objects into bytes, applies the programs' length policy
// with their messages, and turns results into Python objects.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "limits.hpp"
#include "radioframe/bittext.hpp"
#include "radioframe/convenience.hpp"
#include "radioframe/hextext.hpp"
#include "radioframe/scanner.hpp"

namespace py = pybind11;
namespace rf = radioframe;

namespace {

// Inputs at least this long are worked on without the GIL.
constexpr std::size_t RELEASE_GIL_AT = 4096;

// work(), without the GIL when `size` bytes make a large input.
template <typename Work>
auto working_on(std::size_t size, Work work)
{
    if (size >= RELEASE_GIL_AT) {
        const py::gil_scoped_release unlocked;
        return work();
    }
    return work();
}

// The bytes of a str (as UTF-8), a bytes object or a buffer of one-byte
// items, viewed in place: nothing is copied, and the object stays alive and
// its buffer exported while the view lives.
class ByteView {
   public:
    explicit ByteView(const py::handle& object, const char* what)
    {
        PyObject* const o = object.ptr();
        if (PyUnicode_Check(o)) {
            Py_ssize_t size = 0;
            const char* const data = PyUnicode_AsUTF8AndSize(o, &size);
            if (data == nullptr) {
                throw py::error_already_set();
            }
            owner_ = py::reinterpret_borrow<py::object>(object);
            bytes_ = {reinterpret_cast<const std::uint8_t*>(data), static_cast<std::size_t>(size)};
            return;
        }
        if (PyBytes_Check(o)) {
            owner_ = py::reinterpret_borrow<py::object>(object);
            bytes_ = {reinterpret_cast<const std::uint8_t*>(PyBytes_AS_STRING(o)),
                      static_cast<std::size_t>(PyBytes_GET_SIZE(o))};
            return;
        }
        if (PyObject_CheckBuffer(o) == 0 ||
            PyObject_GetBuffer(o, &buffer_, PyBUF_C_CONTIGUOUS | PyBUF_FORMAT) != 0) {
            PyErr_Clear();
            throw py::type_error(
                std::string(what) + " must be str, bytes or a contiguous buffer of bytes, not " +
                std::string(py::str(py::type::handle_of(object).attr("__name__"))));
        }
        if (buffer_.itemsize != 1) {
            const Py_ssize_t itemsize = buffer_.itemsize;
            PyBuffer_Release(&buffer_);
            throw py::type_error(std::string(what) + " must hold one-byte items, not items of " +
                                 std::to_string(itemsize) + " bytes");
        }
        has_buffer_ = true;
        bytes_ = {static_cast<const std::uint8_t*>(buffer_.buf),
                  static_cast<std::size_t>(buffer_.len)};
    }
    ByteView(const ByteView&) = delete;
    ByteView& operator=(const ByteView&) = delete;
    ByteView(ByteView&& other) noexcept
        : owner_(std::move(other.owner_)),
          buffer_(other.buffer_),
          has_buffer_(std::exchange(other.has_buffer_, false)),
          bytes_(other.bytes_)
    {
    }
    ByteView& operator=(ByteView&&) = delete;
    ~ByteView()
    {
        if (has_buffer_) {
            PyBuffer_Release(&buffer_);
        }
    }

    std::span<const std::uint8_t> bytes() const { return bytes_; }
    std::string_view text() const
    {
        return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()};
    }

   private:
    py::object owner_;
    Py_buffer buffer_{};
    bool has_buffer_ = false;
    std::span<const std::uint8_t> bytes_;
};

// The programs' policy for an argument: no NUL byte, and the lengths they
// accept, refused with the messages radioframe gives for a record.
struct Accepted {
    const char* command;
    std::size_t shortest;
    std::size_t longest;
};
constexpr Accepted FRAMECODEC_DECODE = {"decode", rf::FRAMECODEC_MIN_INPUT,
                                        rf::FRAMECODEC_MAX_INPUT};
constexpr Accepted FRAMECODEC_ENCODE = {"encode", rf::FRAMECODEC_MIN_INPUT,
                                        rf::FRAMECODEC_MAX_INPUT};
constexpr Accepted SCRAMBLECODEC_DESCRAMBLE = {"descramble", rf::SCRAMBLECODEC_MIN_INPUT,
                                               rf::SCRAMBLECODEC_MAX_INPUT};
constexpr Accepted SCRAMBLECODEC_SCRAMBLE = {"scramble", rf::SCRAMBLECODEC_MIN_INPUT,
                                             rf::SCRAMBLECODEC_MAX_INPUT};
constexpr Accepted ANY_LENGTH = {"", 0, SIZE_MAX};

// The message for an argument the program refuses, or an empty one.
std::string refusal(std::string_view bits, const Accepted& accepted)
{
    const void* const nul = std::memchr(bits.data(), '\0', bits.size());
    if (nul != nullptr) {
        const auto at = static_cast<const char*>(nul) - bits.data();
        return "NUL byte at character " + std::to_string(at + 1) + ", which no argument can hold";
    }
    if (bits.size() < accepted.shortest || bits.size() > accepted.longest) {
        return std::to_string(bits.size()) + " characters; " + accepted.command + " takes " +
               std::to_string(accepted.shortest) + " to " + std::to_string(accepted.longest);
    }
    return {};
}

void check_accepted(std::string_view bits, const Accepted& accepted)
{
    std::string message = refusal(bits, accepted);
    if (!message.empty()) {
        throw py::value_error(message);
    }
}

// A str of ASCII text, made without decoding.
py::str ascii_str(std::string_view text)
{
    PyObject* const s = PyUnicode_New(static_cast<Py_ssize_t>(text.size()), 127);
    if (s == nullptr) {
        throw py::error_already_set();
    }
    std::memcpy(PyUnicode_DATA(s), text.data(), text.size());
    return py::reinterpret_steal<py::str>(s);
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

// `c` quoted for a message, as radioframe quotes it: 'x' for a printable
// character, '\xNN' otherwise.
std::string quoted(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '\'' && c != '\\') {
        return std::string{'\'', c, '\''};
    }
    static constexpr char DIGITS[] = "0123456789abcdef";
    return std::string{'\'', '\\', 'x', DIGITS[byte >> 4U], DIGITS[byte & 0x0FU], '\''};
}

using ParseFunction = std::string (*)(std::string_view);
using ParseInto = rf::ParsedBits (*)(std::string_view, std::span<char>);

// Bit text from hex or a bit row. When the text does not parse, the
// message is radioframe's for such a record, with the column at fault in
// front in the place of the record's file and line.
py::str parsed(std::string_view text, ParseFunction parse, ParseInto parse_into)
{
    try {
        return ascii_str(working_on(text.size(), [&] { return parse(text); }));
    } catch (const std::invalid_argument& failure) {
        std::string bits(rf::parsed_bits_capacity(text.size()), '\0');
        const rf::ParsedBits fault = parse_into(text, bits);
        if (fault.error == rf::ParseError::none ||
            fault.error == rf::ParseError::buffer_too_small) {
            throw;
        }
        std::string message = "column " + std::to_string(fault.at + 1) + ": " +
                              std::string(rf::parse_error_message(fault.error));
        if (fault.error == rf::ParseError::bad_hex_digit && fault.at < text.size()) {
            message += ' ' + quoted(text[fault.at]);
        }
        throw py::value_error(message);
    }
}

std::string bytes_hex(std::span<const std::uint8_t> bytes)
{
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * bytes.size());
    for (const std::uint8_t byte : bytes) {
        hex += DIGITS[byte >> 4U];
        hex += DIGITS[byte & 0x0FU];
    }
    return hex;
}

std::string check_hex(std::uint16_t value)
{
    const std::array<std::uint8_t, 2> bytes = {static_cast<std::uint8_t>(value >> 8U),
                                               static_cast<std::uint8_t>(value & 0xFFU)};
    return bytes_hex(bytes);
}

py::bytes as_bytes(const std::vector<std::uint8_t>& bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A frame for Python: one found by the scanner, or the frame of a capture
// as inspect reports it (then `preamble_at` is set).
struct Frame {
    rf::FoundFrame found;
    std::optional<std::int64_t> preamble_at;
};

Frame inspected_frame(const rf::InspectedFrame& inspected)
{
    // framecodec takes the 32 characters in front of the sync word as the preamble.
    constexpr std::int32_t PREAMBLE_CHARACTERS = 32;
    Frame frame;
    frame.preamble_at = inspected.preamble_at;
    frame.found.offset = static_cast<std::uint64_t>(inspected.preamble_at) + PREAMBLE_CHARACTERS;
    frame.found.preamble_bits = PREAMBLE_CHARACTERS;
    frame.found.sync_errors = 0;
    frame.found.bytes = inspected.bytes;
    frame.found.length_byte = inspected.length_byte;
    frame.found.check_received = inspected.check_received;
    frame.found.check_computed = inspected.check_computed;
    frame.found.valid = inspected.valid;
    frame.found.truncated = false;
    frame.found.payload = inspected.payload;
    frame.found.frame = inspected.frame;
    return frame;
}

py::object optional_int(const auto& value)
{
    if (!value) {
        return py::none();
    }
    return py::int_(*value);
}

py::object optional_check_hex(const std::optional<std::uint16_t>& value)
{
    if (!value) {
        return py::none();
    }
    return py::str(check_hex(*value));
}

// The keys and values of the JSON object scan --json (or inspect --json)
// prints for the frame, without the record's place.
py::dict frame_dict(const Frame& frame)
{
    const rf::FoundFrame& f = frame.found;
    py::dict d;
    if (frame.preamble_at) {
        d["preamble_at"] = *frame.preamble_at;
    } else {
        d["offset"] = f.offset;
        d["preamble_bits"] = f.preamble_bits;
        d["sync_errors"] = f.sync_errors;
    }
    d["bytes"] = f.bytes;
    d["length_byte"] = optional_int(f.length_byte);
    d["payload"] = bytes_hex(f.payload);
    d["check_received"] = optional_check_hex(f.check_received);
    d["check_computed"] = optional_check_hex(f.check_computed);
    d["valid"] = f.valid;
    if (!frame.preamble_at) {
        d["truncated"] = f.truncated;
    }
    d["frame"] = bytes_hex(f.frame);
    return d;
}

std::string frame_repr(const Frame& frame)
{
    const rf::FoundFrame& f = frame.found;
    std::string repr = "Frame(";
    if (frame.preamble_at) {
        repr += "preamble_at=" + std::to_string(*frame.preamble_at);
    } else {
        repr += "offset=" + std::to_string(f.offset);
    }
    repr += ", bytes=" + std::to_string(f.bytes) + ", payload=" + bytes_hex(f.payload);
    repr += f.valid ? ", valid=True" : ", valid=False";
    if (f.truncated) {
        repr += ", truncated=True";
    }
    return repr + ")";
}

bool frames_equal(const Frame& a, const Frame& b)
{
    const rf::FoundFrame& x = a.found;
    const rf::FoundFrame& y = b.found;
    return a.preamble_at == b.preamble_at && x.offset == y.offset &&
           x.preamble_bits == y.preamble_bits && x.sync_errors == y.sync_errors &&
           x.bytes == y.bytes && x.length_byte == y.length_byte &&
           x.check_received == y.check_received && x.check_computed == y.check_computed &&
           x.valid == y.valid && x.truncated == y.truncated && x.payload == y.payload &&
           x.frame == y.frame;
}

py::list frame_list(std::vector<rf::FoundFrame>&& found)
{
    py::list list(found.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        list[i] = py::cast(Frame{std::move(found[i]), std::nullopt});
    }
    return list;
}

rf::BitForm bit_form(std::string_view form)
{
    if (form == "bits") {
        return rf::BitForm::text;
    }
    if (form == "unpacked") {
        return rf::BitForm::unpacked;
    }
    if (form == "packed") {
        return rf::BitForm::packed;
    }
    throw py::value_error("form is '" + std::string(form) +
                          "'; it takes 'bits', 'unpacked' or 'packed'");
}

rf::ScanSettings scan_settings(std::int32_t preamble_bits, std::int32_t sync_errors)
{
    if (preamble_bits < 0 || preamble_bits > rf::SCAN_MAX_PREAMBLE_BITS) {
        throw py::value_error("preamble_bits is " + std::to_string(preamble_bits) +
                              "; it takes 0 to " + std::to_string(rf::SCAN_MAX_PREAMBLE_BITS));
    }
    if (sync_errors < 0 || sync_errors > rf::SCAN_MAX_SYNC_ERRORS) {
        throw py::value_error("sync_errors is " + std::to_string(sync_errors) + "; it takes 0 to " +
                              std::to_string(rf::SCAN_MAX_SYNC_ERRORS));
    }
    return {preamble_bits, sync_errors};
}

py::list scan(const py::handle& bits, std::string_view form, std::int32_t preamble_bits,
              std::int32_t sync_errors)
{
    const rf::BitForm bit_form_ = bit_form(form);
    const rf::ScanSettings settings = scan_settings(preamble_bits, sync_errors);
    const ByteView view(bits, "bits");
    return frame_list(working_on(view.bytes().size(),
                                 [&] { return rf::scan(view.bytes(), bit_form_, settings); }));
}

// The frame scanner with its state, for pieces pushed one after another.
class Scanner {
   public:
    Scanner(std::string_view form, std::int32_t preamble_bits, std::int32_t sync_errors)
        : state_(std::make_unique<rf::FrameScanner>()),
          form_(form),
          settings_(scan_settings(preamble_bits, sync_errors))
    {
        if (!rf::scan_start(*state_, settings_, bit_form(form))) {
            throw py::value_error("the scanner does not take these settings");
        }
    }

    py::list push(const py::handle& chunk)
    {
        const ByteView view(chunk, "chunk");
        const Busy busy(*this);
        if (finished_) {
            throw py::value_error("push after finish: the scanner has ended");
        }
        bits_seen_ += view.bytes().size() * (form_ == "packed" ? 8U : 1U);
        return frame_list(working_on(view.bytes().size(), [&] {
            return collect([&] { rf::scan_feed(*state_, view.bytes()); });
        }));
    }

    py::list finish()
    {
        const Busy busy(*this);
        if (finished_) {
            return py::list();
        }
        finished_ = true;
        return frame_list(collect([&] { rf::scan_finish(*state_); }));
    }

    std::uint64_t bits_seen() const { return bits_seen_; }
    const std::string& form() const { return form_; }
    std::int32_t preamble_bits() const { return settings_.preamble_bits; }
    std::int32_t sync_errors() const { return settings_.sync_errors; }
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

    template <typename Start>
    std::vector<rf::FoundFrame> collect(Start start)
    {
        start();
        std::vector<rf::FoundFrame> found;
        rf::ScannedFrame frame;
        while (rf::scan_next(*state_, frame) == rf::ScanStep::frame) {
            found.push_back(rf::found_frame(frame));
        }
        return found;
    }

    std::unique_ptr<rf::FrameScanner> state_;
    std::string form_;
    rf::ScanSettings settings_;
    std::uint64_t bits_seen_ = 0;
    bool finished_ = false;
    bool busy_ = false;
};

// The bytes of a str (as UTF-8) or bytes object in place, or of a buffer
// through a view kept in `buffers`.
std::string_view item_text(PyObject* item, std::vector<std::unique_ptr<ByteView>>& buffers)
{
    if (PyUnicode_Check(item)) {
        Py_ssize_t size = 0;
        const char* const data = PyUnicode_AsUTF8AndSize(item, &size);
        if (data == nullptr) {
            throw py::error_already_set();
        }
        return {data, static_cast<std::size_t>(size)};
    }
    if (PyBytes_Check(item)) {
        return {PyBytes_AS_STRING(item), static_cast<std::size_t>(PyBytes_GET_SIZE(item))};
    }
    buffers.push_back(std::make_unique<ByteView>(py::handle(item), "capture"));
    return buffers.back()->text();
}

// Runs work(begin, end) over [0, count) on up to eight threads, this one
// among them; threads that cannot start leave their share to this one.
template <typename Work>
void in_parallel(std::size_t count, Work work)
{
    constexpr std::size_t PER_THREAD = 2048;
    const std::size_t most = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
    const std::size_t parts = std::clamp<std::size_t>(count / PER_THREAD, 1, most);
    auto part = [&](std::size_t k) { work(count * k / parts, count * (k + 1) / parts); };
    std::vector<std::thread> helpers;
    std::size_t started = 1;
    try {
        for (; started < parts; ++started) {
            helpers.emplace_back(part, started);
        }
    } catch (const std::system_error&) {
    }
    std::exception_ptr failure;
    try {
        for (std::size_t k = started; k < parts; ++k) {
            part(k);
        }
        part(0);
    } catch (...) {
        failure = std::current_exception();
    }
    for (std::thread& helper : helpers) {
        helper.join();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// decode over many captures: checked in order under the GIL, converted by
// up to eight threads without it, returned as a list in the same order.
py::list decode_many(const py::iterable& captures)
{
    // A tuple of the items: nothing another thread does to a list can free
    // an item while the threads read it.
    const auto items = py::reinterpret_steal<py::tuple>(PySequence_Tuple(captures.ptr()));
    if (!items) {
        throw py::error_already_set();
    }
    const auto count = static_cast<std::size_t>(PyTuple_GET_SIZE(items.ptr()));
    std::vector<std::unique_ptr<ByteView>> buffers;
    std::vector<std::string_view> texts(count);
    for (std::size_t i = 0; i < count; ++i) {
        texts[i] = item_text(PyTuple_GET_ITEM(items.ptr(), static_cast<Py_ssize_t>(i)), buffers);
        const std::string message = refusal(texts[i], FRAMECODEC_DECODE);
        if (!message.empty()) {
            throw py::value_error("capture " + std::to_string(i) + ": " + message);
        }
    }
    std::vector<std::string> decoded(count);
    {
        const py::gil_scoped_release unlocked;
        in_parallel(count, [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) {
                decoded[i] = rf::decode(texts[i]);
            }
        });
    }
    auto list = py::reinterpret_steal<py::list>(PyList_New(static_cast<Py_ssize_t>(count)));
    if (!list) {
        throw py::error_already_set();
    }
    for (std::size_t i = 0; i < count; ++i) {
        PyList_SET_ITEM(list.ptr(), static_cast<Py_ssize_t>(i),
                        ascii_str(decoded[i]).release().ptr());
    }
    return list;
}

}  // namespace

PYBIND11_MODULE(_radioframe, m)
{
    m.doc() =
        "radioframe's library for Python: the four programs' conversions, radioframe build\n"
        "and inspect, and the frame scanner. Every function gives exactly what the program\n"
        "prints (without its final newline); bad input raises ValueError with radioframe's\n"
        "message for it.";

    py::class_<Frame>(
        m, "Frame",
        "A frame found by scan or Scanner, or the frame of a capture from inspect.\n\n"
        "Read-only. Its attributes are the keys of `radioframe scan --json`; "
        "payload and frame are bytes,\nthe check sequences ints (None when not "
        "received). A frame from inspect also has\npreamble_at, where the 32 "
        "characters taken as the preamble start.")
        .def_property_readonly(
            "offset", [](const Frame& f) { return f.found.offset; },
            "Bit position of the sync word's first bit, counted from the first bit scanned.")
        .def_property_readonly(
            "preamble_bits", [](const Frame& f) { return f.found.preamble_bits; },
            "Alternating preamble bits right before the sync word (at most 32).")
        .def_property_readonly(
            "sync_errors", [](const Frame& f) { return f.found.sync_errors; },
            "Bits of the sync word that differ from it.")
        .def_property_readonly(
            "bytes", [](const Frame& f) { return f.found.bytes; },
            "The frame's size in bytes, preamble and sync word included (L + 11); for a\n"
            "truncated frame the whole bytes received.")
        .def_property_readonly(
            "length_byte", [](const Frame& f) { return optional_int(f.found.length_byte); },
            "The length byte L, or None when the input ended before it.")
        .def_property_readonly(
            "payload", [](const Frame& f) { return as_bytes(f.found.payload); },
            "Bytes 9 to n-3 of the plain frame (what was received of them).")
        .def_property_readonly(
            "check_received", [](const Frame& f) { return optional_int(f.found.check_received); },
            "The check sequence as received, de-whitened; None when not received.")
        .def_property_readonly(
            "check_computed", [](const Frame& f) { return optional_int(f.found.check_computed); },
            "The check sequence computed over the received bytes; None when not received.")
        .def_property_readonly(
            "valid", [](const Frame& f) { return f.found.valid; },
            "Whether the received and computed check sequences agree.")
        .def_property_readonly(
            "truncated", [](const Frame& f) { return f.found.truncated; },
            "Whether the input ended inside the frame.")
        .def_property_readonly(
            "frame", [](const Frame& f) { return as_bytes(f.found.frame); },
            "The plain frame as framecodec decodes it, from the preamble on.")
        .def_property_readonly(
            "preamble_at",
            [](const Frame& f) -> py::object {
                if (!f.preamble_at) {
                    return py::none();
                }
                return py::int_(*f.preamble_at);
            },
            "For a frame from inspect, where its preamble starts in the capture; otherwise None.")
        .def("as_dict", &frame_dict,
             "The frame as `radioframe scan --json` prints it (for a frame from inspect, as\n"
             "`radioframe inspect --json` does), without the record's file and line: bytes as\n"
             "lowercase hex strings, missing values as None.")
        .def(
            "bits",
            [](const Frame& f) {
                const std::vector<std::uint8_t>& bytes = f.found.frame;
                std::string text(8 * bytes.size() + 1, '\0');
                rf::bytes_to_bitstring(bytes, static_cast<std::int32_t>(bytes.size()), text);
                text.pop_back();
                return ascii_str(text);
            },
            "The plain frame as bit text, as framecodec d prints a frame.")
        .def("__eq__", [](const Frame& a, const Frame& b) { return frames_equal(a, b); })
        .def("__repr__", &frame_repr)
        .attr("__hash__") = py::none();

    const char* const bits_doc = "bits: str or bytes (any buffer of bytes also works).";
    m.def(
        "decode",
        [](const py::handle& capture) {
            return convert_text(capture, &rf::decode, FRAMECODEC_DECODE);
        },
        py::arg("capture"),
        (std::string("What `framecodec d CAPTURE` prints: the plain frame behind the sync\n"
                     "pattern, or '' when there is none. Takes 4 to 65536 characters.\n") +
         bits_doc)
            .c_str());
    m.def(
        "encode",
        [](const py::handle& frame) { return convert_text(frame, &rf::encode, FRAMECODEC_ENCODE); },
        py::arg("frame"),
        "What `framecodec e FRAME` prints, without the final newline: the bits to send\n"
        "of a plain frame, or '' without a sync pattern. Takes 4 to 65536 characters.");
    m.def(
        "descramble",
        [](const py::handle& bits) {
            return convert_text(bits, &rf::descramble, SCRAMBLECODEC_DESCRAMBLE);
        },
        py::arg("bits"),
        "What `scramblecodec d BITS` prints: the payload descrambled, the check sequence\n"
        "zeroed. Takes 4 to 2048 characters.");
    m.def(
        "scramble",
        [](const py::handle& bits) {
            return convert_text(bits, &rf::scramble, SCRAMBLECODEC_SCRAMBLE);
        },
        py::arg("bits"),
        "What `scramblecodec e BITS` prints: the payload scrambled, the check sequence\n"
        "zeroed. Takes 4 to 2048 characters.");
    m.def(
        "unstuff",
        [](const py::handle& bits) { return convert_text(bits, &rf::unstuff, ANY_LENGTH); },
        py::arg("bits"),
        "What `stuffcodec d BITS` prints: line positions 3, 7, 10 and 11 of every 12 dropped.");
    m.def(
        "stuff", [](const py::handle& bits) { return convert_text(bits, &rf::stuff, ANY_LENGTH); },
        py::arg("bits"),
        "What `stuffcodec e BITS` prints: the synchronisation bits of the 8-to-12 line code\n"
        "inserted.");
    m.def(
        "expand",
        [](const py::handle& bits) { return convert_text(bits, &rf::expand, ANY_LENGTH); },
        py::arg("bits"), "What `chipcodec d BITS` prints: '000' for every '0', '11' for the rest.");
    m.def(
        "collapse",
        [](const py::handle& bits) { return convert_text(bits, &rf::collapse, ANY_LENGTH); },
        py::arg("chips"),
        "What `chipcodec e CHIPS` prints: each run of k zero chips as k div 3 zeros, each\n"
        "run of k one chips as k div 2 ones.");
    m.def(
        "build",
        [](const py::handle& payload) {
            const ByteView view(payload, "payload");
            return ascii_str(
                working_on(view.bytes().size(), [&] { return rf::build(view.bytes()); }));
        },
        py::arg("payload"),
        "What `radioframe build HEX` prints for these bytes: the frame whose bytes from the\n"
        "length byte on are `payload`, behind the preamble and the sync word, encoded as\n"
        "framecodec e sends it.");
    m.def(
        "parse_hex",
        [](const py::handle& text) {
            const ByteView view(text, "text");
            return parsed(view.text(), &rf::parse_hex, &rf::hex_to_bits);
        },
        py::arg("text"),
        "Bit text from hex: either case, an optional 0x, spaces ignored, 4 bits a digit.\n"
        "Raises ValueError with radioframe's message when the text does not parse, as\n"
        "'column 3: not a hex digit 'x''.");
    m.def(
        "parse_rows",
        [](const py::handle& text) {
            const ByteView view(text, "text");
            return parsed(view.text(), &rf::parse_rows, &rf::row_to_bits);
        },
        py::arg("text"),
        "Bit text from an rtl_433 bit row {N}HEX: the first N bits of HEX. Raises\n"
        "ValueError with radioframe's message when the row does not parse, as\n"
        "'column 2: fewer hex digits than the bit row's count'.");
    m.def(
        "inspect",
        [](const py::handle& capture) {
            const ByteView view(capture, "capture");
            check_accepted(view.text(), ANY_LENGTH);
            const rf::InspectedFrame inspected =
                working_on(view.text().size(), [&] { return rf::inspect(view.text()); });
            if (inspected.preamble_at < 0) {
                throw py::value_error("no sync pattern");
            }
            return inspected_frame(inspected);
        },
        py::arg("capture"),
        "The frame of a capture as `radioframe inspect --json` reports it, as a Frame.\n"
        "Raises ValueError('no sync pattern') when framecodec would find no frame.");
    m.def("scan", &scan, py::arg("bits"), py::kw_only(), py::arg("form") = "bits",
          py::arg("preamble_bits") = rf::SCAN_DEFAULT_PREAMBLE_BITS,
          py::arg("sync_errors") = rf::SCAN_DEFAULT_SYNC_ERRORS,
          "Every frame in `bits`, a whole input, as a list of Frame in the order of their\n"
          "offsets; a frame the input ends inside comes last, truncated.\n\n"
          "form: 'bits' (text, any character but '1' a zero), 'unpacked' (one byte per\n"
          "bit, any byte but 0 a one) or 'packed' (eight bits a byte, most significant\n"
          "first). bits: str, bytes or any buffer of bytes, a numpy uint8 array included,\n"
          "read in place. preamble_bits (0 to 32): the alternating bits needed before the\n"
          "sync word; sync_errors (0 to 4): the bits of the sync word that may differ.");
    m.def("decode_many", &decode_many, py::arg("captures"),
          "decode over an iterable of captures in one call: a list of what\n"
          "`framecodec d` prints for each, in order, converted by several threads.\n"
          "Raises ValueError naming the first capture the program refuses.");

    py::class_<Scanner>(m, "Scanner",
                        "The frame scanner for a stream given in pieces of any size.\n\n"
                        "push(chunk) returns the frames that chunk completes; finish() the\n"
                        "frame the stream ended inside, if any. Offsets count from the first\n"
                        "bit ever pushed. The settings are those of scan.")
        .def(py::init<std::string_view, std::int32_t, std::int32_t>(), py::kw_only(),
             py::arg("form") = "bits", py::arg("preamble_bits") = rf::SCAN_DEFAULT_PREAMBLE_BITS,
             py::arg("sync_errors") = rf::SCAN_DEFAULT_SYNC_ERRORS,
             "A scanner for a stream written as `form` ('bits', 'unpacked' or 'packed'),\n"
             "with the preamble bits (0 to 32) it needs and the sync errors (0 to 4) it allows.")
        .def("push", &Scanner::push, py::arg("chunk"),
             "Scans the next piece of the stream (str, bytes or any buffer of bytes, read in\n"
             "place) and returns the frames whose last bit it holds.")
        .def("finish", &Scanner::finish,
             "Ends the stream: returns the frame it ended inside, as truncated, and what the\n"
             "search behind that frame's sync word still finds. Later calls return [].")
        .def_property_readonly("bits_seen", &Scanner::bits_seen, "Bits pushed so far.")
        .def_property_readonly("form", &Scanner::form, "How the pieces are written.")
        .def_property_readonly("preamble_bits", &Scanner::preamble_bits,
                               "The preamble bits needed before the sync word.")
        .def_property_readonly("sync_errors", &Scanner::sync_errors,
                               "The bits of the sync word that may differ.")
        .def_property_readonly("finished", &Scanner::finished, "Whether finish() was called.");
}
