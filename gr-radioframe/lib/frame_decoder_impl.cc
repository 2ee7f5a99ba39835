// frame_decoder_impl.cc -- the frame decoder block, on the library's frame scanner.
//
// The scheduler calls work() no more once its input is done and empty, and
// whatever the block sends after that (from stop(), say) may reach blocks
// that have stopped already. So the block keeps the last item it has read
// unconsumed: the scheduler then calls work() once more when the input is
// done, and that call finishes the scan and sends the frame the stream ended
// inside. The item kept has been scanned already, so no frame waits for it.
// forecast() asks for one item more than the one kept while the input runs,
// so that a pause of the stream blocks the thread rather than spinning.

#include "frame_decoder_impl.h"

#include <gnuradio/block_detail.h>
#include <gnuradio/buffer_reader.h>
#include <gnuradio/io_signature.h>
#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

namespace gr::radioframe {

namespace {

namespace rf = ::radioframe;

const pmt::pmt_t& frames_port()
{
    static const pmt::pmt_t port = pmt::mp("frames");
    return port;
}

const pmt::pmt_t& settings_port()
{
    static const pmt::pmt_t port = pmt::mp("settings");
    return port;
}

// The metadata's keys, made once.
struct Keys {
    pmt::pmt_t offset = pmt::mp("offset");
    pmt::pmt_t valid = pmt::mp("valid");
    pmt::pmt_t truncated = pmt::mp("truncated");
    pmt::pmt_t bytes = pmt::mp("bytes");
    pmt::pmt_t length_byte = pmt::mp("length_byte");
    pmt::pmt_t check_received = pmt::mp("check_received");
    pmt::pmt_t check_computed = pmt::mp("check_computed");
    pmt::pmt_t sync_errors = pmt::mp("sync_errors");
    pmt::pmt_t preamble_bits = pmt::mp("preamble_bits");
    pmt::pmt_t after_sync = pmt::mp("after_sync");
    pmt::pmt_t format = pmt::mp("format");
};

const Keys& keys()
{
    static const Keys k;
    return k;
}

void check_settings(const rf::ScanSettings& settings)
{
    if (settings.preamble_bits < 0 || settings.preamble_bits > rf::SCAN_MAX_PREAMBLE_BITS) {
        throw std::invalid_argument("frame_decoder: preamble_bits must be 0 to " +
                                    std::to_string(rf::SCAN_MAX_PREAMBLE_BITS));
    }
    if (settings.sync_errors < 0 || settings.sync_errors > rf::SCAN_MAX_SYNC_ERRORS) {
        throw std::invalid_argument("frame_decoder: sync_errors must be 0 to " +
                                    std::to_string(rf::SCAN_MAX_SYNC_ERRORS));
    }
    if (!rf::scan_settings_valid(settings)) {
        throw std::invalid_argument("frame_decoder: the settings are out of range");
    }
}

// The items after a change that the scan of the old settings reads on for:
// a frame whose sync word starts before the change has all its bits by then,
// and the sync words that start within its sync word's bits after it have
// been compared with it.
constexpr std::uint64_t DRAIN_ITEMS =
    8 * rf::SCAN_MAX_FRAME_BYTES + 2 * std::uint64_t{rf::FORMAT_MAX_SYNC_BITS};

pmt::pmt_t metadata(const rf::ScannedFrame& frame, std::uint64_t offset)
{
    const Keys& k = keys();
    pmt::pmt_t meta = pmt::make_dict();
    meta = pmt::dict_add(meta, k.preamble_bits, pmt::from_long(frame.preamble_bits));
    meta = pmt::dict_add(meta, k.sync_errors, pmt::from_long(frame.sync_errors));
    meta = pmt::dict_add(meta, k.check_computed,
                         frame.has_check ? pmt::from_long(frame.check_computed) : pmt::PMT_NIL);
    meta = pmt::dict_add(meta, k.check_received,
                         frame.has_check ? pmt::from_long(frame.check_received) : pmt::PMT_NIL);
    meta = pmt::dict_add(meta, k.length_byte,
                         frame.length_byte < 0 ? pmt::PMT_NIL : pmt::from_long(frame.length_byte));
    meta = pmt::dict_add(meta, k.bytes, pmt::from_long(frame.bytes));
    meta = pmt::dict_add(meta, k.truncated, pmt::from_bool(frame.truncated));
    meta = pmt::dict_add(meta, k.valid, pmt::from_bool(frame.valid));
    meta = pmt::dict_add(meta, k.offset, pmt::from_uint64(offset));
    return meta;
}

}  // namespace

decoder_format make_decoder_format(const std::string& text)
{
    const rf::ParsedFormat parsed = rf::parse_format(text);
    if (!parsed.ok) {
        throw std::invalid_argument("frame_decoder: format '" + text +
                                    "': " + std::string(parsed.error()));
    }
    decoder_format made;
    made.text = text;
    if (parsed.format != rf::DEFAULT_FORMAT) {
        auto scan = std::make_shared<rf::ScanFormat>();
        rf::scan_format_make(*scan, parsed.format);
        made.scan = std::move(scan);
    }
    return made;
}

frame_decoder::sptr frame_decoder::make(int preamble_bits, int sync_errors, bool after_sync,
                                        const std::string& format)
{
    rf::ScanSettings settings;
    settings.preamble_bits = preamble_bits;
    settings.sync_errors = sync_errors;
    settings.after_sync = after_sync;
    check_settings(settings);
    return gnuradio::make_block_sptr<frame_decoder_impl>(settings, make_decoder_format(format));
}

frame_decoder_impl::frame_decoder_impl(const rf::ScanSettings& settings, decoder_format format)
    : gr::block("radioframe_frame_decoder", gr::io_signature::make(1, 1, sizeof(std::uint8_t)),
                gr::io_signature::make(0, 0, 0)),
      d_settings(settings),
      d_format(std::move(format)),
      d_scan(std::make_unique<scan>())
{
    message_port_register_out(frames_port());
    message_port_register_in(settings_port());
    set_msg_handler(settings_port(),
                    [this](const pmt::pmt_t& message) { handle_settings(message); });
    restart(*d_scan, d_settings, d_format, d_fed);
}

rf::ScanSettings frame_decoder_impl::current_settings() const
{
    const std::lock_guard<std::mutex> lock(d_mutex);
    return d_settings;
}

// Changes the settings by `modify`, and the format to `format` where one is
// given, under one lock, so that no two changes at once lose either;
// throws, changing nothing, when the settings come out of range.
template <typename Modify>
void frame_decoder_impl::update(Modify modify, const decoder_format* format)
{
    const std::lock_guard<std::mutex> lock(d_mutex);
    rf::ScanSettings settings = d_settings;
    modify(settings);
    check_settings(settings);
    d_settings = settings;
    if (format != nullptr) {
        d_format = *format;
    }
    d_changed = true;
}

void frame_decoder_impl::set_preamble_bits(int preamble_bits)
{
    update([=](rf::ScanSettings& settings) { settings.preamble_bits = preamble_bits; });
}

void frame_decoder_impl::set_sync_errors(int sync_errors)
{
    update([=](rf::ScanSettings& settings) { settings.sync_errors = sync_errors; });
}

void frame_decoder_impl::set_after_sync(bool after_sync)
{
    update([=](rf::ScanSettings& settings) { settings.after_sync = after_sync; });
}

void frame_decoder_impl::set_format(const std::string& format)
{
    const decoder_format made = make_decoder_format(format);
    update([](rf::ScanSettings& /*settings*/) {}, &made);
}

int frame_decoder_impl::preamble_bits() const { return current_settings().preamble_bits; }

int frame_decoder_impl::sync_errors() const { return current_settings().sync_errors; }

bool frame_decoder_impl::after_sync() const { return current_settings().after_sync; }

std::string frame_decoder_impl::format() const
{
    const std::lock_guard<std::mutex> lock(d_mutex);
    return d_format.text;
}

// A dict of any of preamble_bits, sync_errors, after_sync and format; a
// message that is anything else, or has a value out of range or a format
// that does not parse, is refused with a warning.
void frame_decoder_impl::handle_settings(const pmt::pmt_t& message)
{
    const Keys& k = keys();
    if (!pmt::is_dict(message)) {
        d_logger->warn("a settings message must be a dict; it is ignored");
        return;
    }
    const pmt::pmt_t missing = pmt::get_PMT_NIL();
    const pmt::pmt_t preamble = pmt::dict_ref(message, k.preamble_bits, missing);
    const pmt::pmt_t errors = pmt::dict_ref(message, k.sync_errors, missing);
    const pmt::pmt_t after = pmt::dict_ref(message, k.after_sync, missing);
    const pmt::pmt_t text = pmt::dict_ref(message, k.format, missing);
    if ((preamble != missing && !pmt::is_integer(preamble)) ||
        (errors != missing && !pmt::is_integer(errors)) ||
        (after != missing && !pmt::is_bool(after)) || (text != missing && !pmt::is_symbol(text))) {
        d_logger->warn("a settings message has a value of the wrong type; it is ignored");
        return;
    }
    const auto in_range = [](long value, long most) { return value >= 0 && value <= most; };
    if ((preamble != missing && !in_range(pmt::to_long(preamble), rf::SCAN_MAX_PREAMBLE_BITS)) ||
        (errors != missing && !in_range(pmt::to_long(errors), rf::SCAN_MAX_SYNC_ERRORS))) {
        d_logger->warn("a settings message has a value out of range; it is ignored");
        return;
    }
    decoder_format made;
    if (text != missing) {
        try {
            made = make_decoder_format(pmt::symbol_to_string(text));
        } catch (const std::invalid_argument& error) {
            d_logger->warn(std::string("a settings message has a format that does not parse (") +
                           error.what() + "); it is ignored");
            return;
        }
    }
    update(
        [&](rf::ScanSettings& settings) {
            if (preamble != missing) {
                settings.preamble_bits = static_cast<std::int32_t>(pmt::to_long(preamble));
            }
            if (errors != missing) {
                settings.sync_errors = static_cast<std::int32_t>(pmt::to_long(errors));
            }
            if (after != missing) {
                settings.after_sync = pmt::to_bool(after);
            }
        },
        text != missing ? &made : nullptr);
}

// Starts `into` afresh under these settings and format, its offset 0 the stream item `base`.
void frame_decoder_impl::restart(scan& into, const rf::ScanSettings& settings,
                                 const decoder_format& format, std::uint64_t base)
{
    into.format = format.scan;
    rf::ScanSettings with_format = settings;
    with_format.format = into.format.get();
    rf::scan_start(into.scanner, with_format, rf::BitForm::unpacked);
    into.base = base;
}

bool frame_decoder_impl::start()
{
    // A run starts afresh: nothing of an earlier run's stream carries over.
    rf::ScanSettings settings;
    decoder_format wanted;
    {
        const std::lock_guard<std::mutex> lock(d_mutex);
        settings = d_settings;
        wanted = d_format;
        d_changed = false;
    }
    d_old.reset();
    d_fed = 0;
    restart(*d_scan, settings, wanted, d_fed);
    d_started = false;
    return gr::block::start();
}

// Whether the input has ended with the `available` items given to this call.
bool frame_decoder_impl::input_ended(int available)
{
    const gr::buffer_reader_sptr& reader = detail()->input(0);
    const gr::thread::scoped_lock guard(*reader->mutex());
    return reader->done() && reader->items_available() == available;
}

void frame_decoder_impl::forecast(int /*noutput_items*/, gr_vector_int& ninput_items_required)
{
    const std::uint64_t kept = d_started ? d_fed - nitems_read(0) : 0;
    const gr::buffer_reader_sptr& reader = detail()->input(0);
    bool done = false;
    {
        const gr::thread::scoped_lock guard(*reader->mutex());
        done = reader->done();
    }
    ninput_items_required[0] = done ? 1 : static_cast<int>(kept) + 1;
}

// Sends every frame `from` has found whose sync word starts before the
// stream item `before`; the others are read by the scan that took over.
void frame_decoder_impl::publish_found(scan& from, std::uint64_t before)
{
    rf::ScannedFrame frame;
    while (rf::scan_next(from.scanner, frame) == rf::ScanStep::frame) {
        const std::uint64_t offset = from.base + frame.offset;
        if (offset >= before) {
            continue;
        }
        const pmt::pmt_t payload = pmt::init_u8vector(frame.payload.size(), frame.payload.data());
        message_port_pub(frames_port(), pmt::cons(metadata(frame, offset), payload));
    }
}

// The scan of the settings before a change ends: what it still holds of
// the frames that start before the change is sent (truncated, when cut
// short by a second change).
void frame_decoder_impl::finish_old()
{
    if (d_old) {
        rf::scan_finish(d_old->scanner);
        publish_found(*d_old, d_cut);
        d_old.reset();
    }
}

// Takes up a change of the settings: the search starts again at the next
// item under the new ones, while the old scan reads on for the frames
// whose sync word starts before it.
void frame_decoder_impl::take_change()
{
    rf::ScanSettings settings;
    decoder_format wanted;
    {
        const std::lock_guard<std::mutex> lock(d_mutex);
        if (!d_changed) {
            return;
        }
        d_changed = false;
        settings = d_settings;
        wanted = d_format;
    }
    if (d_fed > d_scan->base) {
        finish_old();
        d_old = std::move(d_scan);
        d_scan = std::make_unique<scan>();
        d_cut = d_fed;
        d_old_until = d_fed + DRAIN_ITEMS;
    }
    restart(*d_scan, settings, wanted, d_fed);
}

// Gives the scans the items from d_fed to `end`; `in` holds the items from `first` on.
void frame_decoder_impl::feed(const std::uint8_t* in, std::uint64_t first, std::uint64_t end)
{
    const std::uint8_t* const next = in + (d_fed - first);
    if (d_old) {
        const std::uint64_t stop = std::min(end, d_old_until);
        if (stop > d_fed) {
            rf::scan_feed(d_old->scanner, {next, static_cast<std::size_t>(stop - d_fed)});
            publish_found(*d_old, d_cut);
        }
        if (end >= d_old_until) {
            finish_old();
        }
    }
    rf::scan_feed(d_scan->scanner, {next, static_cast<std::size_t>(end - d_fed)});
    publish_found(*d_scan, std::numeric_limits<std::uint64_t>::max());
    d_fed = end;
}

int frame_decoder_impl::general_work(int /*noutput_items*/, gr_vector_int& ninput_items,
                                     gr_vector_const_void_star& input_items,
                                     gr_vector_void_star& /*output_items*/)
{
    const int available = ninput_items[0];
    const std::uint64_t first = nitems_read(0);
    if (!d_started) {
        d_started = true;
        d_scan->base = first;
        d_fed = first;
    }
    take_change();
    const auto* in = static_cast<const std::uint8_t*>(input_items[0]);
    const std::uint64_t end = first + static_cast<std::uint64_t>(available);
    if (end > d_fed) {
        feed(in, first, end);
    }
    if (input_ended(available)) {
        finish_old();
        rf::scan_finish(d_scan->scanner);
        publish_found(*d_scan, std::numeric_limits<std::uint64_t>::max());
        consume_each(available);
        return WORK_DONE;
    }
    consume_each(available > 0 ? available - 1 : 0);
    return 0;
}

}  // namespace gr::radioframe
