// binding.hpp -- what the parts of the Python module share: Python objects
// read as bytes in place, text made into str, work done without the GIL
// and the signals checked while it runs, and the frame for Python.
#pragma once

#include <pybind11/pybind11.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "radioframe/bittext.hpp"
#include "radioframe/convenience.hpp"
#include "radioframe/limits.hpp"
#include "radioframe/rtl433.hpp"

namespace pybinding {

namespace py = pybind11;

// Inputs at least this long are worked on without the GIL.
inline constexpr std::size_t RELEASE_GIL_AT = 4096;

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

// Checks for a signal (Ctrl-C) between the steps of a long loop: at once
// when the GIL is held, otherwise every 50 ms, taking the GIL for it. A
// handler that raises (KeyboardInterrupt) ends the loop with its exception.
class SignalCheck {
   public:
    explicit SignalCheck(bool gil_released) : released_(gil_released) {}
    void operator()();

   private:
    bool released_;
    std::chrono::steady_clock::time_point next_ = std::chrono::steady_clock::now();
};

// The bytes of a str (as UTF-8), a bytes object or a buffer of one-byte
// items, viewed in place: nothing is copied, and the object stays alive and
// its buffer exported while the view lives.
class ByteView {
   public:
    ByteView(const py::handle& object, const char* what);
    ByteView(const ByteView&) = delete;
    ByteView& operator=(const ByteView&) = delete;
    ByteView(ByteView&& other) noexcept;
    ByteView& operator=(ByteView&&) = delete;
    ~ByteView();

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
// accept (0 to SIZE_MAX for a program that checks none).
struct Accepted {
    const char* command;
    std::size_t shortest;
    std::size_t longest;
};

// The message radioframe gives for a record `accepted` refuses, or an empty one.
std::string refusal(std::string_view bits, const Accepted& accepted);

inline constexpr Accepted FRAMECODEC_DECODE = {"decode", radioframe::limits::FRAMECODEC_MIN_INPUT,
                                               radioframe::limits::FRAMECODEC_MAX_INPUT};

// A str of ASCII text, made without decoding.
py::str ascii_str(std::string_view text);

// Lowercase hex of bytes.
std::string bytes_hex(std::span<const std::uint8_t> bytes);

// One of the time and levels that rtl_433 printed with a frame's row: a
// number as it stands, or a string's content (`quoted`).
struct Rtl433Level {
    std::string name;
    std::string text;
    bool quoted = false;
};

// Where a frame read from rtl_433's output stands: the line, the row of
// the line (from 1), and the time and levels rtl_433 printed with it.
struct Rtl433Place {
    std::uint64_t line = 0;
    std::uint64_t row = 0;
    std::vector<Rtl433Level> levels;
};

// A frame for Python: one found by the scanner, or the frame of a capture
// as inspect reports it (then `preamble_at` is set); one from rtl_433's
// output has its place there.
struct Frame {
    radioframe::FoundFrame found;
    std::optional<std::int64_t> preamble_at;
    std::optional<Rtl433Place> rtl433;
    // The bytes of the format's check sequence, which its check values fill.
    std::size_t check_bytes = radioframe::check_bytes(radioframe::DEFAULT_FORMAT);
};

Frame inspected_frame(const radioframe::InspectedFrame& inspected);

// A frame format for Python: a value made from a format's text, and what
// the scanner reads its frames with, made once at the first scan.
struct Format {
    radioframe::FrameFormat format;
    mutable std::shared_ptr<const radioframe::ScanFormat> scan;
};

// The `format` argument of a function: None for the default format, a
// Format, or a format's text (ValueError with the library's message for
// a text it refuses).
radioframe::FrameFormat format_argument(const py::handle& format);

// The `format` argument of scan, Scanner and inspect: the format, and what
// the scanner reads its frames with, null where they are the default's
// (the scanner never reads the preamble). A Format keeps what it made.
struct ScanArgument {
    radioframe::FrameFormat format;
    std::shared_ptr<const radioframe::ScanFormat> scan;
};
ScanArgument scan_argument(const py::handle& format);

// The message for bit text with a byte in it that is no bit, blank or line
// end: "line 1, column 3: not a bit 'x'".
std::string not_a_bit_message(const radioframe::BitTextReader& reader);

// rtl_433's output, a line at a time: the rows of `line` (the levels and
// rows rtl_433 printed on it), and the bits of one row, as radioframe reads
// them; a row that gives no bits raises ValueError with its line and column.
radioframe::Rtl433Line rtl433_rows(radioframe::Rtl433Reader& reader, std::string_view line,
                                   std::vector<radioframe::Rtl433Row>& rows);
std::string row_bits(const radioframe::Rtl433Row& row, std::uint64_t line);

// The parts of the module, each adding its functions and classes.
void define_frame(py::module_& m);
void define_conversions(py::module_& m);
void define_scan(py::module_& m);
void define_decode_many(py::module_& m);
void define_format(py::module_& m);
void define_guess(py::module_& m);

}  // namespace pybinding
