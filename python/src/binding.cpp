/*
 * Turns Python objects into byte views and C++ results back into Python text for the module's
 * functions. A ByteView borrows the memory of the object passed in and holds what keeps it valid,
 * so the work between can run on its bytes without the GIL. refusal applies a length and NUL
 * policy to such a view's text, and SignalCheck lets a long loop stop on a Python signal handler's
 * exception.
 */
#include "binding.hpp"

#include <cstring>
#include <utility>

namespace pybinding {

void SignalCheck::operator()()
{
    constexpr auto EVERY = std::chrono::milliseconds(50);
    if (!released_) {
        if (PyErr_CheckSignals() != 0) {
            throw py::error_already_set();
        }
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now < next_) {
        return;
    }
    // Set before the GIL is taken, so time spent waiting for it counts towards the 50 ms. The
    // first unlocked call checks straight away, as next_ starts at the construction time.
    next_ = now + EVERY;
    const py::gil_scoped_acquire locked;
    if (PyErr_CheckSignals() != 0) {
        throw py::error_already_set();
    }
}

ByteView::ByteView(const py::handle& object, const char* what)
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
        // Drops the error a failed PyObject_GetBuffer leaves, so the TypeError below takes its
        // place.
        PyErr_Clear();
        throw py::type_error(std::string(what) +
                             " must be str, bytes or a contiguous buffer of bytes, not " +
                             std::string(py::str(py::type::handle_of(object).attr("__name__"))));
    }
    if (buffer_.itemsize != 1) {
        const Py_ssize_t itemsize = buffer_.itemsize;
        // Released by hand: a constructor that throws never reaches its own destructor.
        PyBuffer_Release(&buffer_);
        throw py::type_error(std::string(what) + " must hold one-byte items, not items of " +
                             std::to_string(itemsize) + " bytes");
    }
    has_buffer_ = true;
    bytes_ = {static_cast<const std::uint8_t*>(buffer_.buf), static_cast<std::size_t>(buffer_.len)};
}

// Clearing the source's flag leaves one view to release the export.
ByteView::ByteView(ByteView&& other) noexcept
    : owner_(std::move(other.owner_)),
      buffer_(other.buffer_),
      has_buffer_(std::exchange(other.has_buffer_, false)),
      bytes_(other.bytes_)
{
}

ByteView::~ByteView()
{
    if (has_buffer_) {
        PyBuffer_Release(&buffer_);
    }
}

std::string refusal(std::string_view bits, const Accepted& accepted)
{
    // Looked for before the length, so a NUL is reported first: at index 2 it is "character 3".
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

py::str ascii_str(std::string_view text)
{
    // A highest character of 127 gives one byte per character, which the memcpy relies on; the
    // caller must pass ASCII.
    PyObject* const s = PyUnicode_New(static_cast<Py_ssize_t>(text.size()), 127);
    if (s == nullptr) {
        throw py::error_already_set();
    }
    std::memcpy(PyUnicode_DATA(s), text.data(), text.size());
    return py::reinterpret_steal<py::str>(s);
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

}  // namespace pybinding
