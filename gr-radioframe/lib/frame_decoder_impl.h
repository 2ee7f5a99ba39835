// frame_decoder_impl.h -- the frame decoder block, on the library's frame scanner.
#pragma once

#include <gnuradio/radioframe/frame_decoder.h>
#include <pmt/pmt.h>
#include <memory>
#include <mutex>
#include <radioframe/scanner.hpp>
#include <string>

namespace gr::radioframe {

// A format made ready for the scanner, and the text it was given as; a
// null `scan` stands for the default format.
struct decoder_format {
    std::string text = "default";
    std::shared_ptr<const ::radioframe::ScanFormat> scan;
};

// Reads a format text; throws std::invalid_argument with the parser's message.
decoder_format make_decoder_format(const std::string& text);

class frame_decoder_impl : public frame_decoder {
   public:
    frame_decoder_impl(const ::radioframe::ScanSettings& settings, decoder_format format);

    void set_preamble_bits(int preamble_bits) override;
    int preamble_bits() const override;
    void set_sync_errors(int sync_errors) override;
    int sync_errors() const override;
    void set_after_sync(bool after_sync) override;
    bool after_sync() const override;
    void set_format(const std::string& format) override;
    std::string format() const override;

    bool start() override;
    void forecast(int noutput_items, gr_vector_int& ninput_items_required) override;
    int general_work(int noutput_items, gr_vector_int& ninput_items,
                     gr_vector_const_void_star& input_items,
                     gr_vector_void_star& output_items) override;

   private:
    // A scan and what it needs: the stream item its offset 0 stands for,
    // and the format its settings point to.
    struct scan {
        ::radioframe::FrameScanner scanner;
        std::uint64_t base = 0;
        std::shared_ptr<const ::radioframe::ScanFormat> format;
    };

    ::radioframe::ScanSettings current_settings() const;
    template <typename Modify>
    void update(Modify modify, const decoder_format* format = nullptr);
    void handle_settings(const pmt::pmt_t& message);
    bool input_ended(int available);
    static void restart(scan& into, const ::radioframe::ScanSettings& settings,
                        const decoder_format& format, std::uint64_t base);
    void take_change();
    void feed(const std::uint8_t* in, std::uint64_t first, std::uint64_t end);
    void finish_old();
    void publish_found(scan& from, std::uint64_t before);

    // The settings and the format asked for, which work() takes up at its
    // next call.
    mutable std::mutex d_mutex;
    ::radioframe::ScanSettings d_settings;
    decoder_format d_format;
    bool d_changed = false;

    // What only work() and forecast() touch: the scan, and the items given
    // to it (one past the last), of which the last stays unconsumed until
    // the input ends. After a change, the scan of the old settings reads on
    // until `d_old_until`, sending only the frames that start before
    // `d_cut`.
    std::unique_ptr<scan> d_scan;
    std::unique_ptr<scan> d_old;
    std::uint64_t d_cut = 0;
    std::uint64_t d_old_until = 0;
    std::uint64_t d_fed = 0;
    bool d_started = false;
};

}  // namespace gr::radioframe
