// frame_decoder.h -- every frame in a stream of unpacked bits, as PDUs.
#pragma once

#include <gnuradio/block.h>
#include <gnuradio/radioframe/api.h>
#include <radioframe/scanner.hpp>
#include <string>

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
// The frames' format is a format text (format.hpp): a name such as cc1101,
// key=value pairs, or a name followed by pairs that change it. Under a
// format other than the default, bytes counts the frame's bytes behind the
// sync word, length_byte is nil under a fixed length, and the check values
// are as wide as the format's check (nil for a format without one).
//
// The settings may change while the flowgraph runs, by the setters or by a
// dict on the message port "settings" (keys preamble_bits, sync_errors,
// after_sync, format); a change starts the search again at the next item
// under the new settings. A frame whose sync word the old settings found
// before the change is still read under them and sent once its last bit
// arrives; none is lost. A second change before that frame ends sends it as
// truncated.
class RADIOFRAME_GR_API frame_decoder : virtual public gr::block {
   public:
    using sptr = std::shared_ptr<frame_decoder>;

    // Throws std::invalid_argument when a setting is out of its range or
    // the format text does not parse (its message names the key at fault).
    static sptr make(int preamble_bits = ::radioframe::SCAN_DEFAULT_PREAMBLE_BITS,
                     int sync_errors = ::radioframe::SCAN_DEFAULT_SYNC_ERRORS,
                     bool after_sync = false, const std::string& format = "default");

    // The alternating bits needed before the sync word, 0 to SCAN_MAX_PREAMBLE_BITS.
    virtual void set_preamble_bits(int preamble_bits) = 0;
    virtual int preamble_bits() const = 0;
    // The bits of the sync word that may differ, 0 to SCAN_MAX_SYNC_ERRORS.
    virtual void set_sync_errors(int sync_errors) = 0;
    virtual int sync_errors() const = 0;
    // Whether the stream starts at the length byte, its sync word already matched.
    virtual void set_after_sync(bool after_sync) = 0;
    virtual bool after_sync() const = 0;
    // The frames' format, as text; a text that does not parse throws
    // std::invalid_argument and keeps the format there was.
    virtual void set_format(const std::string& format) = 0;
    virtual std::string format() const = 0;
};

}  // namespace gr::radioframe
