// frame_decoder.h -- every frame in a stream of unpacked bits, as PDUs.
#pragma once

#include <gnuradio/block.h>
#include <gnuradio/radioframe/api.h>
#include <radioframe/scanner.hpp>

namespace gr::radioframe {

// Finds every frame in a stream of unpacked bits (one byte per bit, 0 or 1,
// as digital.binary_slicer_fb or digital.gfsk_demod give them) and sends
// each as a PDU on the message port "frames": the metadata dict holds
// offset (the stream item of the sync word's first bit), valid, truncated,
// bytes, length_byte, check_received, check_computed (nil when not
// received), sync_errors and preamble_bits; the vector (u8) holds the
// payload. Frames that fail their check are sent too, with valid false. The
// frame a stream ends inside is sent, as truncated, before the block's last
// call of work returns.
//
// The settings may change while the flowgraph runs, by the setters or by a
// dict on the message port "settings" (keys preamble_bits, sync_errors,
// after_sync); a change starts the search again at the next item.
class RADIOFRAME_GR_API frame_decoder : virtual public gr::block {
   public:
    using sptr = std::shared_ptr<frame_decoder>;

    // Throws std::invalid_argument when a setting is out of its range.
    static sptr make(int preamble_bits = ::radioframe::SCAN_DEFAULT_PREAMBLE_BITS,
                     int sync_errors = ::radioframe::SCAN_DEFAULT_SYNC_ERRORS,
                     bool after_sync = false);

    // The alternating bits needed before the sync word, 0 to SCAN_MAX_PREAMBLE_BITS.
    virtual void set_preamble_bits(int preamble_bits) = 0;
    virtual int preamble_bits() const = 0;
    // The bits of the sync word that may differ, 0 to SCAN_MAX_SYNC_ERRORS.
    virtual void set_sync_errors(int sync_errors) = 0;
    virtual int sync_errors() const = 0;
    // Whether the stream starts at the length byte, its sync word already matched.
    virtual void set_after_sync(bool after_sync) = 0;
    virtual bool after_sync() const = 0;
};

}  // namespace gr::radioframe
