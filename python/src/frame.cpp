// The Frame class: a found frame's fields, its dict as scan --json writes
// it, and what Python expects of a value (comparison, hash, pickle, repr).
#include <pybind11/pybind11.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "binding.hpp"
#include "radioframe/bittext.hpp"
#include "radioframe/found.hpp"

namespace rf = radioframe;

namespace pybinding {
namespace {

// Tests whether a value is present, not whether it is nonzero, so a length byte of 0 gives 0 and
// only an empty optional gives None. py::int_ turns the std::uint8_t length byte into a number
// too, not into a character.
py::object optional_int(const auto& value)
{
    if (!value) {
        return py::none();
    }
    return py::int_(*value);
}

// A check value in hex, high byte first, as wide as the format's check.
std::string check_hex(std::uint32_t value, std::size_t check_bytes)
{
    // Shifted out by hand, so the order doesn't depend on the machine's byte order.
    const std::array<std::uint8_t, 4> bytes = {
        static_cast<std::uint8_t>(value >> 24U), static_cast<std::uint8_t>((value >> 16U) & 0xFFU),
        static_cast<std::uint8_t>((value >> 8U) & 0xFFU), static_cast<std::uint8_t>(value & 0xFFU)};
    // last() keeps the low bytes: 0x1A2B with check_bytes 2 is laid out as 00 1a 2b behind another
    // 00, and the last two give "1a2b". Leading zeros stay, so checks of one format have one
    // width. last() may not be asked for more than the four bytes there are, hence the min.
    return bytes_hex(
        std::span<const std::uint8_t>(bytes).last(std::min<std::size_t>(check_bytes, 4)));
}

// The form for as_dict. The attributes and the state tuple use optional_int for the same fields,
// so there a check is a number.
py::object optional_check_hex(const std::optional<std::uint32_t>& value, std::size_t check_bytes)
{
    if (!value) {
        return py::none();
    }
    return py::str(check_hex(*value, check_bytes));
}

py::bytes as_bytes(const std::vector<std::uint8_t>& bytes)
{
    // The size is passed along because the data may hold zero bytes, at which a plain C string
    // would end. Python gets a copy of its own, which stays valid after the frame is gone.
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A level as Python has it: a str, or the number as int or float.
py::object level_value(const Rtl433Level& level)
{
    // Quoted text stays a str even when it reads like a number, so a quoted "12" isn't turned into
    // 12.
    if (level.quoted) {
        return py::str(level.text);
    }
    // A point or an exponent marks a float: "-12" becomes the int -12, "433.92" goes straight to
    // the float below. An int made here can be of any size, since Python parses it.
    if (level.text.find_first_of(".eE") == std::string::npos) {
        // With a null end pointer, Python must be able to read the whole text as a decimal number,
        // or it returns null and sets an exception.
        PyObject* const number = PyLong_FromString(level.text.c_str(), nullptr, 10);
        if (number != nullptr) {
            // PyLong_FromString returns a new reference, so it is taken over; borrowing it here
            // would leak the number.
            return py::reinterpret_steal<py::object>(number);
        }
        // The failed attempt left a Python exception set. It must be cleared before the text is
        // tried as a float, or it would turn up later in an unrelated call.
        PyErr_Clear();
    }
    return py::float_(std::stod(level.text));
}

// Builds a new dict at each call, so what Python does to it doesn't reach the frame. Without an
// rtl_433 place it is empty, and of two levels with one name the later stays.
py::dict frame_levels(const Frame& frame)
{
    py::dict d;
    if (frame.rtl433) {
        for (const Rtl433Level& level : frame.rtl433->levels) {
            d[py::str(level.name)] = level_value(level);
        }
    }
    return d;
}

// The name of a member of the object, as scan --json writes it.
py::str key(rf::FoundKey member)
{
    const std::string_view name = rf::found_json_key(member);
    // A string_view need not end in a zero byte, so the length goes with the pointer.
    return {name.data(), name.size()};
}

// The keys and values of the JSON object scan --json (or inspect --json)
// prints for the frame, without the record's file and line.
py::dict frame_dict(const Frame& frame)
{
    const rf::FoundFrame& f = frame.found;
    py::dict d;
    // A Python dict keeps the order of insertion, so the order of these statements is the order of
    // the keys that as_dict promises. A new key belongs at its place in the JSON object, not just
    // at the end.
    if (frame.rtl433) {
        d[key(rf::FoundKey::row)] = frame.rtl433->row;
    }
    // A set preamble_at marks a frame made by inspected_frame. Its offset, preamble_bits and
    // sync_errors are filled in there and not measured by a scan, so they are left out here, as is
    // truncated further down.
    if (frame.preamble_at) {
        d["preamble_at"] = *frame.preamble_at;
    } else {
        d[key(rf::FoundKey::offset)] = f.offset;
        d[key(rf::FoundKey::preamble_bits)] = f.preamble_bits;
        d[key(rf::FoundKey::sync_errors)] = f.sync_errors;
    }
    d[key(rf::FoundKey::bytes)] = f.bytes;
    d[key(rf::FoundKey::length_byte)] = optional_int(f.length_byte);
    d[key(rf::FoundKey::payload)] = bytes_hex(f.payload);
    d[key(rf::FoundKey::check_received)] = optional_check_hex(f.check_received, frame.check_bytes);
    d[key(rf::FoundKey::check_computed)] = optional_check_hex(f.check_computed, frame.check_bytes);
    d[key(rf::FoundKey::valid)] = f.valid;
    if (!frame.preamble_at) {
        d[key(rf::FoundKey::truncated)] = f.truncated;
    }
    d[key(rf::FoundKey::frame)] = bytes_hex(f.frame);
    if (frame.rtl433) {
        for (const Rtl433Level& level : frame.rtl433->levels) {
            d[py::str(level.name)] = level_value(level);
        }
    }
    return d;
}

// Calls text only when there is a value, so the function passed in needs no case for an empty
// optional.
std::string optional_text(const auto& value, const auto& text)
{
    return value ? text(*value) : std::string("None");
}

// A function of its own because std::to_string is overloaded and can't be passed to optional_text
// by name alone.
std::string number_text(std::uint32_t value) { return std::to_string(value); }

// Leaves out the plain frame bytes, the levels and check_bytes, so two frames with the same repr
// may still be unequal: equality goes by frame_state.
std::string frame_repr(const Frame& frame)
{
    const rf::FoundFrame& f = frame.found;
    // Pads to the format's check width, so with check_bytes 2 the value 0x1B reads 0x001b.
    const auto check_text = [&frame](std::uint32_t value) {
        return "0x" + check_hex(value, frame.check_bytes);
    };
    std::string repr = "Frame(";
    // Each of the two leading parts ends so that the next can follow: this one with a comma and a
    // space, the one below without, since every later field brings its own comma in front.
    if (frame.rtl433) {
        repr += "line=" + std::to_string(frame.rtl433->line) +
                ", row=" + std::to_string(frame.rtl433->row) + ", ";
    }
    if (frame.preamble_at) {
        repr += "preamble_at=" + std::to_string(*frame.preamble_at);
    } else {
        repr += "offset=" + std::to_string(f.offset) +
                ", preamble_bits=" + std::to_string(f.preamble_bits) +
                ", sync_errors=" + std::to_string(f.sync_errors);
    }
    repr += ", bytes=" + std::to_string(f.bytes);
    repr += ", length_byte=" + optional_text(f.length_byte, number_text);
    repr += ", payload=bytes.fromhex('" + bytes_hex(f.payload) + "')";
    repr += ", check_received=" + optional_text(f.check_received, check_text);
    repr += ", check_computed=" + optional_text(f.check_computed, check_text);
    repr += f.valid ? ", valid=True" : ", valid=False";
    repr += f.truncated ? ", truncated=True" : ", truncated=False";
    return repr + ")";
}

// Everything a frame holds, as a tuple: its state for pickle, and what its
// equality and hash are of.
py::tuple frame_state(const Frame& frame)
{
    const rf::FoundFrame& f = frame.found;
    // Stays None for a frame that didn't come from rtl_433, and frame_from_state reads it that
    // way. Otherwise it is a nested tuple of line, row and levels.
    py::object place = py::none();
    if (frame.rtl433) {
        py::list levels;
        for (const Rtl433Level& level : frame.rtl433->levels) {
            // Keeps a level's text as printed, not the number level_value makes of it, so it comes
            // back from pickle unchanged. It also means that levels "1" and "1.0" make two frames
            // unequal.
            levels.append(py::make_tuple(level.name, level.text, level.quoted));
        }
        // The levels are turned from a list into a tuple because a list has no hash, and __hash__
        // hashes this whole state.
        place = py::make_tuple(frame.rtl433->line, frame.rtl433->row, py::tuple(levels));
    }
    // frame_from_state reads these by position, so the order here and the indexes there must
    // change together. A field added anywhere but at the end would make states pickled earlier
    // load into the wrong fields.
    return py::make_tuple(f.offset, f.preamble_bits, f.sync_errors, f.bytes,
                          optional_int(f.length_byte), optional_int(f.check_received),
                          optional_int(f.check_computed), f.valid, f.truncated, as_bytes(f.payload),
                          as_bytes(f.frame), optional_int(frame.preamble_at), place,
                          frame.check_bytes);
}

// The way back from optional_int. The cast checks the range of T, so 256 for a std::uint8_t raises
// an error and isn't cut down to 0.
template <typename T>
std::optional<T> optional_from(const py::handle& value)
{
    if (value.is_none()) {
        return std::nullopt;
    }
    return value.cast<T>();
}

std::vector<std::uint8_t> bytes_from(const py::handle& value)
{
    // A std::string carries its length, so zero bytes in the payload or frame survive the trip
    // from Python.
    const std::string bytes = value.cast<std::string>();
    return {bytes.begin(), bytes.end()};
}

Frame frame_from_state(const py::tuple& state)
{
    // The check's width came last; a state without it has the default format's.
    constexpr std::size_t FIELDS = 14;
    // Only the count is checked here. A wrong type inside the state is caught by the casts that
    // follow, which raise before a frame is returned.
    if (state.size() != FIELDS && state.size() != FIELDS - 1) {
        throw py::value_error("not the state of a Frame");
    }
    Frame frame;
    rf::FoundFrame& f = frame.found;
    f.offset = state[0].cast<std::uint64_t>();
    f.preamble_bits = state[1].cast<std::int32_t>();
    f.sync_errors = state[2].cast<std::int32_t>();
    f.bytes = state[3].cast<std::int32_t>();
    f.length_byte = optional_from<std::uint8_t>(state[4]);
    f.check_received = optional_from<std::uint32_t>(state[5]);
    f.check_computed = optional_from<std::uint32_t>(state[6]);
    f.valid = state[7].cast<bool>();
    f.truncated = state[8].cast<bool>();
    f.payload = bytes_from(state[9]);
    f.frame = bytes_from(state[10]);
    frame.preamble_at = optional_from<std::int64_t>(state[11]);
    // A state of 13 entries has no index 13, so the size is tested before it is read, and
    // check_bytes keeps the value a new Frame starts with. The cap of 4 matches the four bytes
    // check_hex can show.
    if (state.size() == FIELDS) {
        frame.check_bytes = std::min<std::size_t>(state[13].cast<std::size_t>(), 4);
    }
    if (!state[12].is_none()) {
        const auto place = state[12].cast<py::tuple>();
        // emplace makes the optional hold a place and returns a reference to it, so the lines
        // below fill the frame directly.
        Rtl433Place& at = frame.rtl433.emplace();
        at.line = place[0].cast<std::uint64_t>();
        at.row = place[1].cast<std::uint64_t>();
        for (const py::handle level : place[2].cast<py::tuple>()) {
            const auto fields = level.cast<py::tuple>();
            at.levels.push_back({fields[0].cast<std::string>(), fields[1].cast<std::string>(),
                                 fields[2].cast<bool>()});
        }
    }
    return frame;
}

py::object frames_equal(const Frame& a, const py::object& other)
{
    if (!py::isinstance<Frame>(other)) {
        // NotImplemented isn't an answer but lets Python ask the other operand and then fall back
        // on identity, which makes frame == None False instead of an error. It is a shared object,
        // so a reference is borrowed, not stolen.
        return py::reinterpret_borrow<py::object>(Py_NotImplemented);
    }
    // Compares the same tuples that __hash__ hashes, so equal frames have equal hashes, as a dict
    // needs. A field left out of frame_state would be ignored by both.
    return py::bool_(frame_state(a).equal(frame_state(other.cast<const Frame&>())));
}

py::str frame_bits(const Frame& f)
{
    const std::vector<std::uint8_t>& bytes = f.found.frame;
    std::string text(rf::bitstring_capacity(bytes.size()), '\0');
    rf::bytes_to_bitstring(bytes, static_cast<std::int32_t>(bytes.size()), text);
    // The buffer has one character more than the bits, and it is dropped here: a frame of 14 bytes
    // leaves 112 characters.
    text.pop_back();
    return ascii_str(text);
}

// A raw string, so the backslashes in the example reach Python's help as written and \x03 isn't
// turned into a control character by the C++ compiler.
constexpr const char* FRAME_DOC = R"(A frame found in a bit stream, or the frame of one capture.

Frames come from `scan`, `Scanner.push`, `Scanner.finish` and `inspect`; they
are read-only values. Their attributes are the keys of ``radioframe scan
--json``: the bytes are ``bytes``, the check sequences ``int`` (None when
they were not received). A frame from `inspect` also has `preamble_at`,
where the 32 characters taken as the preamble start in the capture.

Frames compare equal when every field is equal, hash by their fields,
and pickle and copy, so that they cross `multiprocessing` and serve as
keys of a dict.

Examples
--------
>>> import radioframe
>>> frame = radioframe.scan(radioframe.build(b"\x03abc"))[0]
>>> frame.payload, frame.valid, frame.offset
(b'abc', True, 32)
>>> frame == None
False
)";

}  // namespace

Frame inspected_frame(const rf::InspectedFrame& inspected)
{
    // framecodec takes the 32 characters in front of the sync word as the preamble.
    constexpr std::int32_t PREAMBLE_CHARACTERS = 32;
    // rtl433 and check_bytes aren't set below and keep the values of a new Frame, so line and row
    // are None for an inspected frame.
    Frame frame;
    frame.preamble_at = inspected.preamble_at;
    rf::FoundFrame& f = frame.found;
    // The sync word starts right behind the preamble: with preamble_at 5 the offset is 37. The
    // cast comes first, so the sum is made in the 64-bit type of offset.
    f.offset = static_cast<std::uint64_t>(inspected.preamble_at) + PREAMBLE_CHARACTERS;
    f.preamble_bits = PREAMBLE_CHARACTERS;
    f.sync_errors = 0;
    f.bytes = inspected.bytes;
    f.length_byte = inspected.length_byte;
    f.check_received = inspected.check_received;
    f.check_computed = inspected.check_computed;
    f.valid = inspected.valid;
    f.truncated = false;
    f.payload = inspected.payload;
    f.frame = inspected.frame;
    return frame;
}

namespace {

using FrameClass = py::class_<Frame>;

// The fields of the frame, as scan --json names them.
void define_fields(FrameClass& frame)
{
    // Only getters are defined. A frame's hash follows from its fields, so a setter would let a
    // frame change while it is a key of a dict and no longer be found there. The bytes attributes
    // build a new object at each access.
    frame
        .def_property_readonly(
            "offset", [](const Frame& f) { return f.found.offset; },
            "int: Bit position of the sync word's first bit, from the first bit scanned.")
        .def_property_readonly(
            "preamble_bits", [](const Frame& f) { return f.found.preamble_bits; },
            "int: Alternating preamble bits right before the sync word (at most 32).")
        .def_property_readonly(
            "sync_errors", [](const Frame& f) { return f.found.sync_errors; },
            "int: Bits of the sync word that differ from it.")
        .def_property_readonly(
            "bytes", [](const Frame& f) { return f.found.bytes; },
            "int: The frame's size in bytes, preamble and sync word included (L + 11);\n"
            "for a truncated frame the whole bytes received. Under a format other\n"
            "than the default, the frame's bytes behind the sync word, check included.")
        .def_property_readonly(
            "length_byte", [](const Frame& f) { return optional_int(f.found.length_byte); },
            "int or None: The length byte L, or None when the input ended before it\n"
            "(or the format has a fixed length).")
        .def_property_readonly(
            "payload", [](const Frame& f) { return as_bytes(f.found.payload); },
            "bytes: Bytes 9 to n-3 of the plain frame (what was received of them).")
        .def_property_readonly(
            "check_received", [](const Frame& f) { return optional_int(f.found.check_received); },
            "int or None: The check sequence as received, de-whitened (None for a\n"
            "format without one).")
        .def_property_readonly(
            "check_computed", [](const Frame& f) { return optional_int(f.found.check_computed); },
            "int or None: The check sequence computed over the received bytes.")
        .def_property_readonly(
            "valid", [](const Frame& f) { return f.found.valid; },
            "bool: Whether the received and computed check sequences agree.")
        .def_property_readonly(
            "truncated", [](const Frame& f) { return f.found.truncated; },
            "bool: Whether the input ended inside the frame.")
        .def_property_readonly(
            "frame", [](const Frame& f) { return as_bytes(f.found.frame); },
            "bytes: The plain frame as framecodec decodes it, from the preamble on;\n"
            "under another format, its plain bytes behind the sync word.")
        .def_property_readonly(
            "preamble_at", [](const Frame& f) { return optional_int(f.preamble_at); },
            "int or None: For a frame from inspect, where its preamble starts in the\n"
            "capture; otherwise None.");
}

// For a frame read from rtl_433's output: where it stands, and rtl_433's levels.
void define_rtl433_place(FrameClass& frame)
{
    frame
        .def_property_readonly(
            "line",
            [](const Frame& f) -> py::object {
                // py::int_ and py::none are unrelated types, so one branch is made a py::object to
                // give the conditional a common type.
                return f.rtl433 ? py::int_(f.rtl433->line) : py::object(py::none());
            },
            "int or None: For a frame from rtl_433's output, the line (from 1) of its row.")
        .def_property_readonly(
            "row",
            [](const Frame& f) -> py::object {
                return f.rtl433 ? py::int_(f.rtl433->row) : py::object(py::none());
            },
            "int or None: For a frame from rtl_433's output, its row in the line (from 1).")
        .def_property_readonly("levels", &frame_levels,
                               "dict: For a frame from rtl_433's output, the time and levels\n"
                               "rtl_433 printed with its row (-M time, -M level), by rtl_433's\n"
                               "names: numbers as int or float, strings as str; otherwise {}.");
}

}  // namespace

void define_frame(py::module_& m)
{
    // No constructor is defined, so Python code can't make a Frame by calling the class; frames
    // come from the module's functions or from unpickling through frame_from_state.
    FrameClass frame(m, "Frame", FRAME_DOC);
    define_fields(frame);
    define_rtl433_place(frame);
    // pybind11 sets __hash__ to None for a class that defines __eq__ without it, so the two belong
    // together here. Pickle, and with it copy, goes through frame_state and frame_from_state.
    frame
        .def("as_dict", &frame_dict, R"(The frame as ``radioframe scan --json`` prints it.

For a frame from `inspect`, as ``radioframe inspect --json`` prints it.
The record's file and line are left out.

Returns
-------
dict
    The JSON object's keys in its order; bytes as lowercase hex strings,
    missing values as None.

Examples
--------
>>> import radioframe
>>> radioframe.scan(radioframe.build(b"\x01\xff"))[0].as_dict()["payload"]
'ff'
)")
        .def("bits", &frame_bits, R"(The plain frame as bit text.

Returns
-------
str
    ``8 * frame.bytes`` characters '0' and '1', as ``framecodec d`` prints
    the frame.

Examples
--------
>>> import radioframe
>>> radioframe.scan(radioframe.build(b"\x00"))[0].bits()[:8]
'10101010'
)")
        .def("__eq__", &frames_equal, py::is_operator())
        .def("__hash__", [](const Frame& f) { return py::hash(frame_state(f)); })
        .def("__repr__", &frame_repr)
        .def(py::pickle(&frame_state, &frame_from_state));
}

}  // namespace pybinding
