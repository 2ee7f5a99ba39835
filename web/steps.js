// steps.js -- the frame steps on one record: decoding and encoding as framecodec does,
// the frame scanner as radioframe scan runs it, and the first frame of a record as
// radioframe inspect shows it under a format other than the default.
'use strict';

{
  const wb = (window.workbench ??= {});
  const { $ } = wb;
  // The fields that _wb_found tells of a frame the scanner found.
  const FOUND = ['offset', 'preambleBits', 'syncErrors', 'bytes', 'lengthByte', 'received', 'computed',
    'payloadBytes', 'valid', 'truncated'];

  // The fields of the frame that the last decoding or encoding made.
  function frameFields() {
    const lib = wb.lib;
    return {
      bitsSize: lib._wb_bits_size(),
      preambleAt: lib._wb_preamble_at(),
      leadInNibbles: lib._wb_lead_in_nibbles(),
      bytes: lib._wb_bytes(),
      received: lib._wb_check_received(),
      computed: lib._wb_check_computed(),
      valid: lib._wb_valid() === 1,
      written: lib._wb_check_written(),
      text: wb.text(lib._wb_text(), lib._wb_text_size()),
      hex: wb.text(lib._wb_frame_hex(), lib._wb_frame_hex_size()),
      air: wb.text(lib._wb_air_hex(), lib._wb_air_hex_size()),
    };
  }

  // What decoding or encoding the parsed record made.
  function runFrame(mode) {
    const status = mode === 'encode' ? wb.lib._wb_encode() : wb.lib._wb_decode();
    if (status !== 0) {
      return { error: wb.message(status) };
    }
    try {
      return frameFields();
    } catch (error) {
      if (error instanceof wb.TooLong) {
        return { error: error.message + '; framecodec ' + (mode === 'encode' ? 'e' : 'd') + ' prints it in full' };
      }
      throw error;
    }
  }

  // One record decoded or encoded as framecodec does: { line, error } or { line, frame }.
  wb.runRecord = function (record, form, mode) {
    const line = wb.where(record);
    const error = wb.parse(record, form);
    if (error !== null) {
      return { line, error };
    }
    const frame = runFrame(mode);
    if (frame.error) {
      return { line, error: frame.error };
    }
    if (frame.preambleAt < 0) {
      const layout = wb.layout;
      return {
        line,
        error: frame.bitsSize < layout.minInput
          ? 'shorter than ' + layout.minInput + ' characters, which framecodec refuses (status 255)'
          : 'no sync pattern with ' + layout.preambleLength + ' characters in front of it; framecodec prints nothing',
        bitsSize: frame.bitsSize,
      };
    }
    return { line, frame };
  };

  // Runs the frame scanner over one record: { error } or { count } frames found. With
  // `asGiven` the bits go to the scanner as they are, under its default settings, as
  // radioframe inspect hands them (the scan settings stand in scan mode only).
  wb.scanRecord = function (record, form, asGiven = false) {
    const error = wb.parse(record, form);
    if (error !== null) {
      return { error };
    }
    const status = wb.lib._wb_scan(Number($('preamble-bits').value), Number($('sync-errors').value), asGiven ? 1 : 0);
    if (status === wb.NOT_A_BIT) {
      return { error: wb.notABit(record, form) };
    }
    return status === 0 ? { count: wb.lib._wb_found_count() } : { error: wb.message(status) };
  };

  // The bytes of the whole frame a scan found: under the default format counted from
  // the preamble's place, under another from behind the sync word; null when the
  // frame's length byte was not received.
  function wholeBytes(frame) {
    const format = wb.format;
    if (format.defaultFrames) {
      return frame.lengthByte < 0 ? frame.bytes : frame.lengthByte + wb.layout.frameOverhead;
    }
    if (!frame.truncated) {
      return frame.bytes;
    }
    if (format.length === 'fixed') {
      return format.fixedBytes + format.checkBytes;
    }
    if (frame.lengthByte < 0) {
      return null;
    }
    return 1 + frame.lengthByte + (format.length === 'byte' ? format.checkBytes : 0);
  }

  // Frame `index` of the last scan; with `whole`, also its received bytes and framecodec's text.
  wb.foundFrame = function (index, whole) {
    const lib = wb.lib;
    const frame = {};
    FOUND.forEach((name, field) => { frame[name] = lib._wb_found(index, field); });
    frame.valid = frame.valid === 1;
    frame.truncated = frame.truncated === 1;
    const status = lib._wb_found_show(index, whole ? 1 : 0);
    if (status !== 0) {
      return { error: wb.message(status) };
    }
    frame.hex = wb.text(lib._wb_frame_hex(), lib._wb_frame_hex_size());
    // The payload stands behind the length byte, where the frame has one.
    const payloadAt = wb.format.defaultFrames ? wb.layout.lengthByte + 1 : wb.format.length === 'fixed' ? 0 : 1;
    frame.payload = frame.hex.slice(2 * payloadAt, 2 * (payloadAt + frame.payloadBytes));
    frame.verdict = frame.truncated ? 'truncated' : frame.valid ? 'ok' : 'BAD';
    frame.whole = wholeBytes(frame);
    if (whole) {
      frame.air = wb.text(lib._wb_air_hex(), lib._wb_air_hex_size());
      frame.text = wb.text(lib._wb_text(), lib._wb_text_size());
    }
    return frame;
  };

  // The first frame of a record under a format other than the default, as
  // radioframe inspect --format shows it: { line, error } or { line, found }, where
  // a frame that the record ends inside is BAD and the preamble stands where the
  // format's would start in front of the sync word.
  wb.inspectRecord = function (record, form) {
    const line = wb.where(record);
    const result = wb.scanRecord(record, form, true);
    if (result.error) {
      return { line, error: result.error };
    }
    if (result.count === 0) {
      return { line, error: 'no sync word' };
    }
    const found = wb.foundFrame(0, true);
    if (found.error) {
      return { line, error: found.error };
    }
    found.verdict = found.valid ? 'ok' : 'BAD';
    found.preambleAt = found.offset - wb.format.preambleBits;
    return { line, found };
  };
}
