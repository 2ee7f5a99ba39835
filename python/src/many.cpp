// decode_many: decode over many captures, on the processors the process
// may use, each helper writing into buffers of its own that it reuses.
#include <pybind11/pybind11.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "binding.hpp"
#include "radioframe/frame.hpp"
#include "radioframe/layout.hpp"

namespace rf = radioframe;

namespace pybinding {
namespace {

// The processors this process may run on (its affinity mask), at least 1.
std::size_t usable_processors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        return std::max(1, CPU_COUNT(&set));
    }
    return std::max(1U, std::thread::hardware_concurrency());
}

// What one helper decodes: its captures' texts one after another in one
// buffer, and where each ends; a refused capture gets an empty place.
struct Part {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string text;
    std::vector<std::size_t> ends;
    std::exception_ptr failure;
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

// Decodes the captures of `part`, reusing its buffers; stops early when
// `cancelled` is set.
void decode_part(Part& part, const std::vector<std::string_view>& texts,
                 const std::vector<bool>& refused, const std::atomic<bool>& cancelled,
                 SignalCheck* check)
{
    std::vector<std::uint8_t> plain;
    std::vector<std::uint8_t> work;
    part.ends.reserve(part.end - part.begin);
    for (std::size_t i = part.begin; i < part.end && !cancelled.load(std::memory_order_relaxed);
         ++i) {
        if (!refused[i]) {
            const std::size_t capacity = rf::frame_capacity(texts[i].size());
            if (plain.size() < capacity) {
                plain.resize(capacity);
                work.resize(capacity);
            }
            const rf::DecodedFrame frame = rf::decode_frame(texts[i], plain, work);
            const std::size_t at = part.text.size();
            part.text.resize(at + rf::decoded_text_size(frame) + 1);
            const std::size_t written =
                rf::write_decoded_text(frame, plain, std::span(part.text).subspan(at));
            part.text.resize(at + written);
        }
        part.ends.push_back(part.text.size());
        if (check != nullptr && (i - part.begin) % 256 == 0) {
            (*check)();
        }
    }
}

// Runs the parts on helper threads and this one (parts[0], checking for
// signals); threads that cannot start leave their part to this one. The
// first failure of any part is raised once all have stopped.
void run_parts(std::vector<Part>& parts, const std::vector<std::string_view>& texts,
               const std::vector<bool>& refused)
{
    std::atomic<bool> cancelled = false;
    const auto run = [&](Part& part, SignalCheck* check) {
        try {
            decode_part(part, texts, refused, cancelled, check);
        } catch (...) {
            part.failure = std::current_exception();
            cancelled = true;
        }
    };
    std::vector<std::thread> helpers;
    std::size_t started = 1;
    try {
        for (; started < parts.size(); ++started) {
            helpers.emplace_back(run, std::ref(parts[started]), nullptr);
        }
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    {
        SignalCheck check(true);
        for (std::size_t k = started; k < parts.size(); ++k) {
            run(parts[k], &check);
        }
        run(parts[0], &check);
    }
    for (std::thread& helper : helpers) {
        helper.join();
    }
    for (const Part& part : parts) {
        if (part.failure) {
            std::rethrow_exception(part.failure);
        }
    }
}

py::list decode_many(const py::iterable& captures, std::string_view errors)
{
    if (errors != "none" && errors != "raise") {
        throw py::value_error("errors is '" + std::string(errors) +
                              "'; it takes 'none' or 'raise'");
    }
    // A tuple of the items: nothing another thread does to a list can free
    // an item while the threads read it.
    const auto items = py::reinterpret_steal<py::tuple>(PySequence_Tuple(captures.ptr()));
    if (!items) {
        throw py::error_already_set();
    }
    const auto count = static_cast<std::size_t>(PyTuple_GET_SIZE(items.ptr()));
    std::vector<std::unique_ptr<ByteView>> buffers;
    std::vector<std::string_view> texts(count);
    std::vector<bool> refused(count);
    for (std::size_t i = 0; i < count; ++i) {
        texts[i] = item_text(PyTuple_GET_ITEM(items.ptr(), static_cast<Py_ssize_t>(i)), buffers);
        const std::string message = refusal(texts[i], FRAMECODEC_DECODE);
        if (!message.empty() && errors == "raise") {
            throw py::value_error("capture " + std::to_string(i) + ": " + message);
        }
        refused[i] = !message.empty();
    }
    constexpr std::size_t PER_THREAD = 2048;
    const std::size_t most = usable_processors();
    std::vector<Part> parts(std::clamp<std::size_t>(count / PER_THREAD, 1, most));
    for (std::size_t k = 0; k < parts.size(); ++k) {
        parts[k].begin = count * k / parts.size();
        parts[k].end = count * (k + 1) / parts.size();
    }
    {
        const py::gil_scoped_release unlocked;
        run_parts(parts, texts, refused);
    }
    auto list = py::reinterpret_steal<py::list>(PyList_New(static_cast<Py_ssize_t>(count)));
    if (!list) {
        throw py::error_already_set();
    }
    for (Part& part : parts) {
        std::size_t from = 0;
        for (std::size_t i = part.begin; i < part.end; ++i) {
            const std::size_t to = part.ends[i - part.begin];
            PyObject* const item =
                refused[i] ? Py_NewRef(Py_None)
                           : ascii_str(std::string_view(part.text).substr(from, to - from))
                                 .release()
                                 .ptr();
            PyList_SET_ITEM(list.ptr(), static_cast<Py_ssize_t>(i), item);
            from = to;
        }
        part = Part{};
    }
    return list;
}

constexpr const char* DECODE_MANY_DOC =
    R"(decode over many captures in one call, on several threads.

Parameters
----------
captures : iterable of str, bytes or buffers of bytes
    The captures, each read as `decode` reads its argument.
errors : {'none', 'raise'}
    What a capture that framecodec refuses (fewer than 4 or more than
    65536 bytes, or a NUL byte) gives: None in its place ('none', as
    radioframe decode goes on past such a record), or a ValueError for
    the whole call ('raise').

Returns
-------
list of str or None
    What ``framecodec d`` prints for each capture, in order.

Raises
------
ValueError
    With errors='raise', naming the first capture refused:
    'capture 1: 2 characters; decode takes 4 to 65536'.
MemoryError
    When the memory for the results runs out, in any thread.
KeyboardInterrupt
    On Ctrl-C, within a tenth of a second.

Examples
--------
>>> import radioframe
>>> sent = radioframe.build(b"\x00")
>>> [len(text) if text is not None else None for text in radioframe.decode_many([sent, "10"])]
[88, None]
)";

}  // namespace

void define_decode_many(py::module_& m)
{
    m.def("decode_many", &decode_many, py::arg("captures"), py::kw_only(),
          py::arg("errors") = "none", DECODE_MANY_DOC);
}

}  // namespace pybinding
