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
#include <stdexcept>
#include <string>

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

frame_decoder::sptr frame_decoder::make(int preamble_bits, int sync_errors, bool after_sync)
{
    rf::ScanSettings settings;
    settings.preamble_bits = preamble_bits;
    settings.sync_errors = sync_errors;
    settings.after_sync = after_sync;
    check_settings(settings);
    return gnuradio::make_block_sptr<frame_decoder_impl>(settings);
}

frame_decoder_impl::frame_decoder_impl(const rf::ScanSettings& settings)
    : gr::block("radioframe_frame_decoder", gr::io_signature::make(1, 1, sizeof(std::uint8_t)),
                gr::io_signature::make(0, 0, 0)),
      d_settings(settings)
{
    message_port_register_out(frames_port());
    message_port_register_in(settings_port());
    set_msg_handler(settings_port(),
                    [this](const pmt::pmt_t& message) { handle_settings(message); });
    rf::scan_start(d_scanner, d_settings, rf::BitForm::unpacked);
}

rf::ScanSettings frame_decoder_impl::current_settings() const
{
    const std::lock_guard<std::mutex> lock(d_mutex);
    return d_settings;
}

// Changes the settings by `modify` under one lock, so that no two changes at
// once lose either; throws, changing nothing, when they come out of range.
template <typename Modify>
void frame_decoder_impl::update(Modify modify)
{
    const std::lock_guard<std::mutex> lock(d_mutex);
    rf::ScanSettings settings = d_settings;
    modify(settings);
    check_settings(settings);
    d_settings = settings;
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

int frame_decoder_impl::preamble_bits() const { return current_settings().preamble_bits; }

int frame_decoder_impl::sync_errors() const { return current_settings().sync_errors; }

bool frame_decoder_impl::after_sync() const { return current_settings().after_sync; }

// A dict of any of preamble_bits, sync_errors and after_sync; anything else
// is refused with a warning, and so is a value out of range.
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
    if ((preamble != missing && !pmt::is_integer(preamble)) ||
        (errors != missing && !pmt::is_integer(errors)) ||
        (after != missing && !pmt::is_bool(after))) {
        d_logger->warn("a settings message has a value of the wrong type; it is ignored");
        return;
    }
    const auto in_range = [](long value, long most) { return value >= 0 && value <= most; };
    if ((preamble != missing && !in_range(pmt::to_long(preamble), rf::SCAN_MAX_PREAMBLE_BITS)) ||
        (errors != missing && !in_range(pmt::to_long(errors), rf::SCAN_MAX_SYNC_ERRORS))) {
        d_logger->warn("a settings message has a value out of range; it is ignored");
        return;
    }
    update([&](rf::ScanSettings& settings) {
        if (preamble != missing) {
            settings.preamble_bits = static_cast<std::int32_t>(pmt::to_long(preamble));
        }
        if (errors != missing) {
            settings.sync_errors = static_cast<std::int32_t>(pmt::to_long(errors));
        }
        if (after != missing) {
            settings.after_sync = pmt::to_bool(after);
        }
    });
}

bool frame_decoder_impl::start()
{
    // A run starts afresh: nothing of an earlier run's stream carries over.
    {
        const std::lock_guard<std::mutex> lock(d_mutex);
        rf::scan_start(d_scanner, d_settings, rf::BitForm::unpacked);
        d_changed = false;
    }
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

void frame_decoder_impl::publish_found()
{
    rf::ScannedFrame frame;
    while (rf::scan_next(d_scanner, frame) == rf::ScanStep::frame) {
        const pmt::pmt_t payload = pmt::init_u8vector(frame.payload.size(), frame.payload.data());
        message_port_pub(frames_port(), pmt::cons(metadata(frame, d_base + frame.offset), payload));
    }
}

int frame_decoder_impl::general_work(int /*noutput_items*/, gr_vector_int& ninput_items,
                                     gr_vector_const_void_star& input_items,
                                     gr_vector_void_star& /*output_items*/)
{
    const int available = ninput_items[0];
    const std::uint64_t first = nitems_read(0);
    if (!d_started) {
        d_started = true;
        d_base = first;
        d_fed = first;
    }
    {
        const std::lock_guard<std::mutex> lock(d_mutex);
        if (d_changed) {
            // The search starts again with the next item not yet scanned.
            rf::scan_start(d_scanner, d_settings, rf::BitForm::unpacked);
            d_base = d_fed;
            d_changed = false;
        }
    }
    const auto* in = static_cast<const std::uint8_t*>(input_items[0]);
    const std::uint64_t end = first + static_cast<std::uint64_t>(available);
    if (end > d_fed) {
        const auto skip = static_cast<std::size_t>(d_fed - first);
        rf::scan_feed(d_scanner, {in + skip, static_cast<std::size_t>(end - d_fed)});
        publish_found();
        d_fed = end;
    }
    if (input_ended(available)) {
        rf::scan_finish(d_scanner);
        publish_found();
        consume_each(available);
        return WORK_DONE;
    }
    consume_each(available > 0 ? available - 1 : 0);
    return 0;
}

}  // namespace gr::radioframe
