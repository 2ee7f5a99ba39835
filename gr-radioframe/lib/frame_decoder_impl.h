// frame_decoder_impl.h -- the frame decoder block, on the library's frame scanner.
#pragma once

#include <gnuradio/radioframe/frame_decoder.h>
#include <pmt/pmt.h>
#include <mutex>
#include <radioframe/scanner.hpp>

namespace gr::radioframe {

class frame_decoder_impl : public frame_decoder {
   public:
    explicit frame_decoder_impl(const ::radioframe::ScanSettings& settings);

    void set_preamble_bits(int preamble_bits) override;
    int preamble_bits() const override;
    void set_sync_errors(int sync_errors) override;
    int sync_errors() const override;
    void set_after_sync(bool after_sync) override;
    bool after_sync() const override;

    bool start() override;
    void forecast(int noutput_items, gr_vector_int& ninput_items_required) override;
    int general_work(int noutput_items, gr_vector_int& ninput_items,
                     gr_vector_const_void_star& input_items,
                     gr_vector_void_star& output_items) override;

   private:
    ::radioframe::ScanSettings current_settings() const;
    template <typename Modify>
    void update(Modify modify);
    void handle_settings(const pmt::pmt_t& message);
    bool input_ended(int available);
    void publish_found();

    // The settings asked for, which work() takes up at its next call.
    mutable std::mutex d_mutex;
    ::radioframe::ScanSettings d_settings;
    bool d_changed = false;

    // What only work() and forecast() touch: the scan, the stream item its
    // offset 0 stands for, and the items given to it (one past the last),
    // of which the last stays unconsumed until the input ends.
    ::radioframe::FrameScanner d_scanner;
    std::uint64_t d_base = 0;
    std::uint64_t d_fed = 0;
    bool d_started = false;
};

}  // namespace gr::radioframe
