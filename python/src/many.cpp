// decode_many: decode over many captures, on the processors the process
// may use, in chunks: each decoded into one buffer of its own, and turned
// into str objects on this thread while the helpers decode the next ones.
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
        return static_cast<std::size_t>(std::max(1, CPU_COUNT(&set)));
    }
    return std::max(1U, std::thread::hardware_concurrency());
}

// Captures and bytes a chunk holds at the most: small enough that the first
// results are made while the helpers decode the rest, and that this thread
// looks at the signals every few milliseconds of its work.
constexpr std::size_t CHUNK = 4096;
constexpr std::size_t CHUNK_BYTES = std::size_t{1} << 18;

// The end of the chunk that starts at capture `begin`.
std::size_t chunk_end(const std::vector<std::string_view>& texts, std::size_t begin)
{
    std::size_t end = begin;
    std::size_t bytes = 0;
    while (end < texts.size() && end - begin < CHUNK && bytes < CHUNK_BYTES) {
        bytes += texts[end].size();
        ++end;
    }
    return end;
}

std::size_t chunk_count(const std::vector<std::string_view>& texts)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < texts.size(); i = chunk_end(texts, i)) {
        ++count;
    }
    return std::max<std::size_t>(count, 1);
}

// One chunk of the captures: their texts one after another in one buffer,
// and where each ends; a refused capture gets an empty place.
struct Chunk {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string text;
    std::vector<std::size_t> ends;
    std::vector<bool> refused;
    std::exception_ptr failure;
    std::atomic<bool> done = false;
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

// Decodes the captures of `chunk` into its buffer; any failure is kept in it.
void decode_chunk(Chunk& chunk, const std::vector<std::string_view>& texts)
{
    try {
        std::vector<std::uint8_t> plain(rf::frame_capacity(0));
        std::vector<std::uint8_t> work(plain.size());
        chunk.ends.reserve(chunk.end - chunk.begin);
        chunk.refused.reserve(chunk.end - chunk.begin);
        for (std::size_t i = chunk.begin; i < chunk.end; ++i) {
            const bool refused = !refusal(texts[i], FRAMECODEC_DECODE).empty();
            chunk.refused.push_back(refused);
            if (!refused) {
                const std::size_t capacity = rf::frame_capacity(texts[i].size());
                if (plain.size() < capacity) {
                    plain.resize(capacity);
                    work.resize(capacity);
                }
                const rf::DecodedFrame frame = rf::decode_frame(texts[i], plain, work);
                const std::size_t at = chunk.text.size();
                chunk.text.resize(at + rf::decoded_text_size(frame) + 1);
                chunk.text.resize(
                    at + rf::write_decoded_text(frame, plain, std::span(chunk.text).subspan(at)));
            }
            chunk.ends.push_back(chunk.text.size());
        }
    } catch (...) {
        chunk.failure = std::current_exception();
    }
    chunk.done.store(true, std::memory_order_release);
    chunk.done.notify_all();
}

// The chunks, decoded by helper threads on the processors the process may
// use, and by this one while the next chunk it needs is not yet done.
class Decoding {
   public:
    Decoding(std::vector<Chunk>& chunks, const std::vector<std::string_view>& texts)
        : chunks_(chunks), texts_(texts)
    {
        const std::size_t helpers = std::min(usable_processors() - 1, chunks.size() - 1);
        try {
            for (std::size_t k = 0; k < helpers; ++k) {
                helpers_.emplace_back([this] {
                    while (!cancelled_.load(std::memory_order_relaxed) && take_one()) {
                    }
                });
            }
        } catch (const std::system_error&) {
        } catch (const std::bad_alloc&) {
        }
    }
    Decoding(const Decoding&) = delete;
    Decoding& operator=(const Decoding&) = delete;
    ~Decoding()
    {
        // Joining a started thread does not fail; nothing is left to report.
        try {
            stop();
        } catch (...) {
        }
    }

    // Waits, without the GIL, until chunk k is decoded, decoding others meanwhile.
    Chunk& wait_for(std::size_t k)
    {
        Chunk& chunk = chunks_[k];
        if (!chunk.done.load(std::memory_order_acquire)) {
            const py::gil_scoped_release unlocked;
            while (!chunk.done.load(std::memory_order_acquire) && take_one()) {
            }
            chunk.done.wait(false, std::memory_order_acquire);
        }
        if (chunk.failure) {
            stop();
            std::rethrow_exception(chunk.failure);
        }
        return chunk;
    }

    // Ends the helpers' work and waits for them, without the GIL.
    void stop()
    {
        cancelled_ = true;
        if (!helpers_.empty()) {
            const py::gil_scoped_release unlocked;
            for (std::thread& helper : helpers_) {
                helper.join();
            }
            helpers_.clear();
        }
    }

   private:
    // Decodes the next chunk nobody has taken; false when none is left.
    bool take_one()
    {
        const std::size_t k = next_.fetch_add(1);
        if (k >= chunks_.size()) {
            return false;
        }
        decode_chunk(chunks_[k], texts_);
        return true;
    }

    std::vector<Chunk>& chunks_;
    const std::vector<std::string_view>& texts_;
    std::atomic<std::size_t> next_ = 0;
    std::atomic<bool> cancelled_ = false;
    std::vector<std::thread> helpers_;
};

// The results of chunk k into `list`, None for a refused capture.
void fill(py::list& list, Chunk& chunk)
{
    std::size_t from = 0;
    for (std::size_t i = chunk.begin; i < chunk.end; ++i) {
        const std::size_t to = chunk.ends[i - chunk.begin];
        PyObject* const item =
            chunk.refused[i - chunk.begin]
                ? Py_NewRef(Py_None)
                : ascii_str(std::string_view(chunk.text).substr(from, to - from)).release().ptr();
        PyList_SET_ITEM(list.ptr(), static_cast<Py_ssize_t>(i), item);
        from = to;
    }
    chunk.text = std::string();
    chunk.ends = std::vector<std::size_t>();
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
    for (std::size_t i = 0; i < count; ++i) {
        texts[i] = item_text(PyTuple_GET_ITEM(items.ptr(), static_cast<Py_ssize_t>(i)), buffers);
        if (errors == "raise") {
            const std::string message = refusal(texts[i], FRAMECODEC_DECODE);
            if (!message.empty()) {
                throw py::value_error("capture " + std::to_string(i) + ": " + message);
            }
        }
    }
    auto list = py::reinterpret_steal<py::list>(PyList_New(static_cast<Py_ssize_t>(count)));
    if (!list) {
        throw py::error_already_set();
    }
    std::vector<Chunk> chunks(chunk_count(texts));
    for (std::size_t k = 0, i = 0; k < chunks.size(); ++k) {
        chunks[k].begin = i;
        i = chunk_end(texts, i);
        chunks[k].end = i;
    }
    Decoding decoding(chunks, texts);
    for (std::size_t k = 0; k < chunks.size(); ++k) {
        fill(list, decoding.wait_for(k));
        if (PyErr_CheckSignals() != 0) {
            decoding.stop();
            throw py::error_already_set();
        }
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
