// workbench.js -- the page: reads the input, calls the library (radioframe.js) and shows
// what it made. Every bit and byte shown comes from a library call; this script only
// splits the input into lines, moves bytes in and out and lays out the result.
'use strict';

(function () {
  const EXAMPLE_CAPTURE = '@EXAMPLE_CAPTURE@';
  const FORMS = { bits: 0, hex: 1, rows: 2, rtl433: 3 };
  const NO_MEMORY = 100;
  const NOT_A_BIT = 101;
  const BAD_ROW = 103;
  // The fields that _wb_found tells of a frame the scanner found.
  const FOUND = ['offset', 'preambleBits', 'syncErrors', 'bytes', 'lengthByte', 'received', 'computed',
    'payloadBytes', 'valid', 'truncated'];
  const MAX_ROWS = 1000;        // rows of the captures table drawn at the most
  const MAX_DIAGRAM_BYTES = 48; // payload bytes drawn one by one in the diagram

  const $ = (id) => document.getElementById(id);
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();
  let lib = null;
  let layout = null;
  let records = [];
  let shown = 0;
  let frames = [];    // the frames found in scan mode: { record, index, ...fields }
  let shownFrame = 0;
  let escaped = false; // whether a text since the last reset showed bytes as \xNN

  // ---- the library -------------------------------------------------------

  // A result that the browser cannot hold as one string (about 512 M characters in
  // Chromium): its decoder then gives an empty string, and joining throws.
  const beyondText = (size) => size.toLocaleString('en') + ' characters, more than the browser holds in one text';
  class TooLong extends Error {
    constructor(size) {
      super('the result is ' + beyondText(size));
    }
  }

  // The length of the UTF-8 sequence at bytes[i], or 0 when none starts there.
  function utf8Length(bytes, i) {
    const b = bytes[i];
    if (b < 0x80) {
      return 1;
    }
    const cont = (k, low = 0x80, high = 0xbf) => i + k < bytes.length && bytes[i + k] >= low && bytes[i + k] <= high;
    if (b >= 0xc2 && b <= 0xdf) {
      return cont(1) ? 2 : 0;
    }
    if (b >= 0xe0 && b <= 0xef) {
      const ok = b === 0xe0 ? cont(1, 0xa0) : b === 0xed ? cont(1, 0x80, 0x9f) : cont(1);
      return ok && cont(2) ? 3 : 0;
    }
    if (b >= 0xf0 && b <= 0xf4) {
      const ok = b === 0xf0 ? cont(1, 0x90) : b === 0xf4 ? cont(1, 0x80, 0x8f) : cont(1);
      return ok && cont(2) && cont(3) ? 4 : 0;
    }
    return 0;
  }

  // The bytes as text: UTF-8 where they are, and every other byte as \xNN, so that a
  // program's output shows byte for byte what it wrote (a byte code such as stuffcodec
  // copies the bytes of other characters, and may put a bit between the bytes of one).
  function bytesText(bytes) {
    const parts = [];
    let from = 0;
    for (let i = 0; i < bytes.length;) {
      const length = utf8Length(bytes, i);
      if (length > 0) {
        i += length;
        continue;
      }
      parts.push(decoder.decode(bytes.subarray(from, i)), '\\x' + bytes[i].toString(16).padStart(2, '0'));
      from = ++i;
    }
    parts.push(decoder.decode(bytes.subarray(from)));
    return parts.join('');
  }

  function text(pointer, size) {
    if (size === 0) {
      return '';
    }
    const bytes = lib.HEAPU8.subarray(pointer, pointer + size);
    let value;
    try {
      value = decoder.decode(bytes);
      if (value.includes('\ufffd')) {
        value = bytesText(bytes);
        escaped ||= value.includes('\\x');
      }
    } catch (error) {
      throw error instanceof RangeError ? new TooLong(size) : error;
    }
    if (value.length === 0) {
      throw new TooLong(size);
    }
    return value;
  }

  function message(status) {
    return text(lib._wb_message(status), lib._wb_message_size(status));
  }

  // Hands `bytes` to the library; false when its memory cannot grow.
  function put(bytes) {
    const pointer = lib._wb_input(bytes.length);
    if (pointer === 0) {
      return false;
    }
    lib.HEAPU8.set(bytes, pointer);
    return true;
  }

  // Parses one record into bit text; returns null or the error's message. A row is
  // found again on its line, so that the library reads it in its place.
  function parse(record, form) {
    const bytes = encoder.encode(record.text);
    if (!put(bytes)) {
      return message(NO_MEMORY);
    }
    if (record.index === undefined) {
      const status = lib._wb_parse(FORMS[form], bytes.length);
      return status === 0 ? null : message(status);
    }
    lib._wb_rows_again(record.state, FORMS[form], bytes.length);
    const status = lib._wb_row_parse(record.index);
    if (status === BAD_ROW) {
      return 'column ' + lib._wb_row_column() + ': ' + message(status);
    }
    return status === 0 ? null : message(status);
  }

  // What the record reads as when it does not read in `form`, as radioframe's
  // hint says it, with the input form to choose: " (this reads as hex: choose
  // “hex” as the input)", or ''.
  function hintOf(record, form) {
    const bytes = encoder.encode(record.text);
    if (!put(bytes)) {
      return '';
    }
    const size = lib._wb_hint(FORMS[form], bytes.length);
    return text(lib._wb_hint_text(), size).replace(/try --from (\w+)\)$/, (_, value) => {
      const option = $('form').querySelector('option[value="' + value + '"]');
      return 'choose “' + (option ? option.textContent : value) + '” as the input)';
    });
  }

  // The rows of a line of bit rows or of rtl_433's output: { row, index } each.
  function rowsOf(line, form) {
    const bytes = encoder.encode(line);
    if (!put(bytes)) {
      return [{ row: 1, index: 0 }];
    }
    const count = lib._wb_rows(FORMS[form], bytes.length);
    const state = lib._wb_rows_line();
    return Array.from({ length: count }, (_, index) => ({ row: lib._wb_row_number(index), index, state }));
  }

  // What decoding or encoding the parsed record made.
  function runFrame(mode) {
    const status = mode === 'encode' ? lib._wb_encode() : lib._wb_decode();
    if (status !== 0) {
      return { error: message(status) };
    }
    try {
      return frameFields();
    } catch (error) {
      if (error instanceof TooLong) {
        return { error: error.message + '; framecodec ' + (mode === 'encode' ? 'e' : 'd') + ' prints it in full' };
      }
      throw error;
    }
  }

  // The fields of the frame that the last step made.
  function frameFields() {
    return {
      bitsSize: lib._wb_bits_size(),
      preambleAt: lib._wb_preamble_at(),
      leadInNibbles: lib._wb_lead_in_nibbles(),
      bytes: lib._wb_bytes(),
      received: lib._wb_check_received(),
      computed: lib._wb_check_computed(),
      valid: lib._wb_valid() === 1,
      written: lib._wb_check_written(),
      text: text(lib._wb_text(), lib._wb_text_size()),
      hex: text(lib._wb_frame_hex(), lib._wb_frame_hex_size()),
      air: text(lib._wb_air_hex(), lib._wb_air_hex_size()),
    };
  }

  // One record from start to end: { line, error } or { line, frame }.
  function runRecord(record, form, mode) {
    const error = parse(record, form);
    if (error !== null) {
      return { line: where(record), error };
    }
    const frame = runFrame(mode);
    if (frame.error) {
      return { line: where(record), error: frame.error };
    }
    if (frame.preambleAt < 0) {
      return {
        line: where(record),
        error: frame.bitsSize < layout.minInput
          ? 'shorter than ' + layout.minInput + ' characters, which framecodec refuses (status 255)'
          : 'no sync pattern with ' + layout.preambleLength + ' characters in front of it; framecodec prints nothing',
        bitsSize: frame.bitsSize,
      };
    }
    return { line: where(record), frame };
  }

  // ---- scanning ----------------------------------------------------------

  // Runs the frame scanner over one record: { error } or { count } frames found.
  function scanRecord(record, form) {
    const error = parse(record, form);
    if (error !== null) {
      return { error };
    }
    const status = lib._wb_scan(Number($('preamble-bits').value), Number($('sync-errors').value));
    if (status === NOT_A_BIT) {
      const bytes = encoder.encode(record.text);
      const at = lib._wb_not_a_bit_at() - 1;
      return { error: 'column ' + (at + 1) + ': ' + message(status) + " '" +
        bytesText(bytes.subarray(at, at + Math.max(1, utf8Length(bytes, at)))) + "'" + hintOf(record, form) };
    }
    return status === 0 ? { count: lib._wb_found_count() } : { error: message(status) };
  }

  // Frame `index` of the last scan; with `whole`, also its received bytes and framecodec's text.
  function foundFrame(index, whole) {
    const frame = {};
    FOUND.forEach((name, field) => { frame[name] = lib._wb_found(index, field); });
    frame.valid = frame.valid === 1;
    frame.truncated = frame.truncated === 1;
    const status = lib._wb_found_show(index, whole ? 1 : 0);
    if (status !== 0) {
      return { error: message(status) };
    }
    frame.hex = text(lib._wb_frame_hex(), lib._wb_frame_hex_size());
    frame.payload = frame.hex.slice(2 * (layout.lengthByte + 1), 2 * (layout.lengthByte + 1 + frame.payloadBytes));
    frame.verdict = frame.truncated ? 'truncated' : frame.valid ? 'ok' : 'BAD';
    if (whole) {
      frame.air = text(lib._wb_air_hex(), lib._wb_air_hex_size());
      frame.text = text(lib._wb_text(), lib._wb_text_size());
    }
    return frame;
  }

  function runScan(form) {
    frames = [];
    const failed = [];
    let without = 0;
    for (const [at, record] of records.entries()) {
      const result = scanRecord(record, form);
      if (result.error) {
        failed.push({ record, error: result.error });
        continue;
      }
      without += result.count === 0 ? 1 : 0;
      for (let index = 0; index < result.count; index++) {
        const frame = foundFrame(index, false);
        if (frame.error) {
          failed.push({ record, error: frame.error });
          break;
        }
        frames.push({ record: at, index, ...frame });
      }
    }
    if (shownFrame >= frames.length) {
      shownFrame = 0;
    }
    const count = (verdict) => frames.filter((frame) => frame.verdict === verdict).length;
    const captures = records.length === 1 ? '1 capture' : records.length + ' captures';
    let summary = (frames.length === 1 ? '1 frame' : frames.length + ' frames') + ' in ' + captures + ': ' +
      count('ok') + ' ok, ' + count('BAD') + ' BAD, ' + count('truncated') + ' truncated; ' +
      without + ' without a frame.';
    if (failed.length > 0) {
      summary += ' ' + failed.length + ' not read; ' + name(failed[0].record) + ': ' + failed[0].error + '.';
    }
    setMessage('message', summary, failed.length > 0);
    drawFrames();
    if (frames.length === 0) {
      clearFrame();
      $('frame-line').textContent = 'No frame found.';
    } else {
      showFound(shownFrame, false);
    }
  }

  function drawFrames() {
    const body = $('frames-body');
    body.replaceChildren();
    frames.slice(0, MAX_ROWS).forEach((frame, index) => {
      body.append(tableRow(index, index === shownFrame, [where(records[frame.record]), frame.offset, frame.bytes,
        frame.payload, frame.verdict], ['line', 'offset', 'bytes', 'payload', 'verdict']));
    });
    $('frames-note').textContent = frames.length > MAX_ROWS
      ? 'Showing the first ' + MAX_ROWS + ' of ' + frames.length + ' frames.' : '';
  }

  // Shows found frame `index` in the diagram: its record scanned again, as the scan found it.
  function showFound(index, scroll) {
    shownFrame = index;
    for (const row of $('frames-body').children) {
      if (Number(row.dataset.index) === index) {
        row.setAttribute('aria-current', 'true');
      } else {
        row.removeAttribute('aria-current');
      }
    }
    const listed = frames[index];
    const record = records[listed.record];
    const result = scanRecord(record, $('form').value);
    const frame = result.error ? result : foundFrame(listed.index, true);
    clearFrame();
    if (frame.error) {
      $('frame-line').textContent = 'Line ' + where(record) + ': ' + frame.error + '.';
      return;
    }
    let line = 'Line ' + where(record) + ': frame at bit ' + frame.offset + ', behind ' + frame.preambleBits +
      ' preamble bits, ' + frame.syncErrors + ' sync bits wrong; ' + frame.bytes + ' bytes';
    const whole = frame.lengthByte < 0 ? frame.bytes : frame.lengthByte + layout.frameOverhead;
    if (frame.truncated) {
      line += ' of ' + (frame.lengthByte < 0 ? 'a frame whose length byte is missing'
        : whole) + ': the input ends inside it';
    }
    $('frame-line').textContent = line + '.';
    drawDiagram({ ...frame, preambleAt: 0, bytes: whole }, false);
    $('verdict-fact').hidden = false;
    $('received-title').textContent = 'received (over the scrambled bytes)';
    $('computed-title').textContent = 'computed over the received bytes';
    $('check-received').textContent = frame.received < 0 ? '–' : hex4(frame.received);
    $('check-computed').textContent = frame.computed < 0 ? '–' : hex4(frame.computed);
    $('verdict').textContent = frame.verdict;
    $('verdict').className = frame.valid ? 'ok' : 'bad';
    $('payload').textContent = frame.payload;
    $('air').textContent = frame.air;
    $('air-title').textContent = 'bytes received from the sync word on, still whitened (hex)';
    $('output-title').textContent = frame.truncated ? 'framecodec d output: none for a frame that is not whole'
      : 'framecodec d prints for the frame';
    $('output').textContent = frame.text;
    if (scroll) {
      $('frame-section').scrollIntoView({ block: 'nearest' });
    }
  }

  // ---- input -------------------------------------------------------------

  // The records of the text area, each with its line number: every line that is not
  // blank (only spaces and tabs), and in rows and rtl_433's output each row of a line
  // (most lines of rtl_433's output hold none). A CR in front of the line end belongs
  // to the line end.
  function readRecords(form) {
    const lines = $('capture').value.split('\n');
    const found = [];
    const split = form === 'rows' || form === 'rtl433';
    lib._wb_rows_start();
    lines.forEach((line, index) => {
      const text = line.endsWith('\r') ? line.slice(0, -1) : line;
      if (/^[ \t]*$/.test(text)) {
        return;
      }
      if (!split) {
        found.push({ line: index + 1, text });
        return;
      }
      for (const row of rowsOf(text, form)) {
        found.push({ line: index + 1, text, ...row });
      }
    });
    return found;
  }

  // A record as messages name it: its line, and for rtl_433 output its row on that line.
  function name(record) {
    return 'line ' + where(record);
  }

  // A record as the tables show it: its line, or its line and row.
  function where(record) {
    return record.row === undefined ? String(record.line) : record.line + ':' + record.row;
  }

  function hex4(value) {
    return value.toString(16).padStart(4, '0');
  }

  // The frame's fields as byte ranges [from, to) of an n-byte frame. Short
  // frames have their check sequence over the sync word's last bytes. A frame
  // cut before its length byte has no known size: what follows the sync word
  // is the length byte, then the payload and the check sequence, to: null.
  function fields(n, lengthKnown = true) {
    if (!lengthKnown) {
      return [
        { name: 'preamble', cls: 'preamble', from: 0, to: layout.preambleBytes },
        { name: 'sync word', cls: 'sync', from: layout.preambleBytes, to: layout.preambleBytes + layout.syncBytes },
        { name: 'length byte', cls: 'length', from: layout.lengthByte, to: layout.lengthByte + 1 },
        { name: 'payload and check sequence', cls: 'check', from: layout.lengthByte + 1, to: null },
      ];
    }
    const check = n - layout.checkBytes;
    const list = [
      { name: 'preamble', cls: 'preamble', from: 0, to: layout.preambleBytes },
      { name: 'sync word', cls: 'sync', from: layout.preambleBytes,
        to: Math.min(layout.preambleBytes + layout.syncBytes, check) },
    ];
    if (layout.lengthByte < check) {
      list.push({ name: 'length byte', cls: 'length', from: layout.lengthByte, to: layout.lengthByte + 1 });
    }
    if (layout.lengthByte + 1 < check) {
      list.push({ name: 'payload', cls: 'payload', from: layout.lengthByte + 1, to: check });
    }
    list.push({ name: 'check sequence', cls: 'check', from: check, to: n });
    return list;
  }

  function spaced(hex) {
    return hex.replace(/(..)(?=.)/g, '$1 ');
  }

  function element(tag, cls, content) {
    const node = document.createElement(tag);
    if (cls) {
      node.className = cls;
    }
    if (content !== undefined) {
      node.textContent = content;
    }
    return node;
  }

  function fieldBox(name, cls, range, body) {
    const item = element('li', 'field ' + cls);
    item.append(element('span', 'field-name', name), element('span', 'field-range', range),
      element('code', 'field-hex', body));
    return item;
  }

  function range(from, to) {
    return to - from === 1 ? 'byte ' + from : 'bytes ' + from + '–' + (to - 1);
  }

  function drawDiagram(frame, encode) {
    const list = $('fields');
    list.replaceChildren();
    if (frame.preambleAt > 0) {
      list.append(fieldBox('lead-in', 'lead-in', frame.preambleAt + ' characters',
        frame.leadInNibbles > 0 ? frame.leadInNibbles + ' × 1010' : 'dropped'));
    }
    for (const field of fields(frame.bytes, !(frame.truncated && frame.lengthByte < 0))) {
      if (field.to === null) {
        list.append(fieldBox(field.name, field.cls, 'from byte ' + field.from + ' · not received', '… not received'));
        continue;
      }
      let hex = frame.hex.slice(2 * field.from, 2 * field.to);
      const count = field.to - field.from;
      if (hex.length < 2 * count) {
        hex = (hex.length > 0 ? spaced(hex) + ' ' : '') + '… not received';
      } else if (field.cls === 'payload' && count > MAX_DIAGRAM_BYTES) {
        hex = spaced(hex.slice(0, 2 * MAX_DIAGRAM_BYTES)) + ' … (' + count + ' bytes)';
      } else {
        hex = spaced(hex);
      }
      let where = range(field.from, field.to);
      if (field.cls === 'check' && frame.truncated) {
        where += ' · not received';
      } else if (field.cls === 'check' && !encode) {
        where += frame.valid ? ' · fresh, over the plain bytes' : ' · D0 0F: the check failed';
      } else if (field.cls === 'check') {
        where += ' · placeholder';
      }
      list.append(fieldBox(field.name, field.cls, where, hex));
    }
  }

  function clearFrame() {
    $('fields').replaceChildren();
    for (const id of ['verdict', 'check-received', 'check-computed', 'payload', 'air', 'output']) {
      $(id).textContent = '';
    }
    $('verdict').className = '';
    $('frame-line').textContent = '';
  }

  function showFrame(result, mode, many) {
    clearFrame();
    const where = many ? 'Line ' + result.line + ': ' : '';
    if (result.error) {
      $('frame-line').textContent = where + result.error + '.';
      return;
    }
    const frame = result.frame;
    const encode = mode === 'encode';
    let line = where + frame.bytes + ' bytes, preamble at character ' + frame.preambleAt + '.';
    if (frame.bitsSize > layout.maxInput) {
      line += ' framecodec refuses arguments longer than ' + layout.maxInput +
        ' characters (status 255); the page shows the frame all the same.';
    }
    $('frame-line').textContent = line;
    drawDiagram(frame, encode);
    const n = frame.bytes;
    const check = frame.hex.length - 2 * layout.checkBytes;
    $('verdict-fact').hidden = encode;
    $('received-title').textContent = encode ? 'placeholder in the input' : 'received (over the scrambled bytes)';
    $('computed-title').textContent = encode ? 'written over the scrambled bytes, then whitened'
      : 'computed over the received bytes';
    if (encode) {
      $('check-received').textContent = frame.hex.slice(check);
      $('check-computed').textContent = frame.written < 0 ? '–' : hex4(frame.written);
    } else {
      $('check-received').textContent = hex4(frame.received);
      $('check-computed').textContent = hex4(frame.computed);
      $('verdict').textContent = frame.valid ? 'ok' : 'BAD';
      $('verdict').className = frame.valid ? 'ok' : 'bad';
    }
    $('payload').textContent = n > layout.lengthByte + 1 + layout.checkBytes
      ? frame.hex.slice(2 * (layout.lengthByte + 1), check) : '';
    $('air').textContent = frame.air;
    $('air-title').textContent = encode ? 'bytes sent (hex)' : 'bytes received, still whitened (hex)';
    $('output-title').textContent = encode ? 'framecodec e prints' : 'framecodec d prints';
    $('output').textContent = frame.text;
  }

  // One row of a table of captures or frames; a verdict cell gets its colour.
  function tableRow(index, current, cells, labels) {
    const row = element('tr');
    row.tabIndex = 0;
    row.dataset.index = String(index);
    cells.forEach((value, column) => {
      const cell = element('td', 'c' + column);
      cell.dataset.label = labels[column];
      cell.append(element('span', 'visually-hidden', labels[column] + ' '), String(value));
      if (column === 4 && ['ok', 'BAD', 'truncated'].includes(value)) {
        cell.classList.add(value === 'ok' ? 'ok' : 'bad');
      }
      row.append(cell);
    });
    if (current) {
      row.setAttribute('aria-current', 'true');
    }
    return row;
  }

  function drawRecords(results) {
    const body = $('records-body');
    body.replaceChildren();
    const rows = results.slice(0, MAX_ROWS);
    rows.forEach((result, index) => {
      const cells = result.error
        ? [result.line, '–', '–', result.error, '–']
        : [result.line, result.frame.preambleAt, result.frame.bytes,
          result.frame.hex.slice(2 * (layout.lengthByte + 1), result.frame.hex.length - 2 * layout.checkBytes),
          $('mode').value === 'encode' ? 'encoded' : (result.frame.valid ? 'ok' : 'BAD')];
      const row = tableRow(index, index === shown, cells, ['line', 'preamble at', 'bytes', 'payload', 'verdict']);
      if (result.error) {
        row.children[3].classList.add('error');
      }
      body.append(row);
    });
    $('records-note').textContent = results.length > MAX_ROWS
      ? 'Showing the first ' + MAX_ROWS + ' of ' + results.length + ' captures.' : '';
  }

  function setMessage(id, text, error) {
    $(id).textContent = text;
    $(id).className = error ? 'error' : '';
  }

  // ---- running -----------------------------------------------------------

  // Runs the input and counts the runs in the body's data-runs, for whoever waits on one.
  function run() {
    if (!lib) {
      return;
    }
    runInput();
    document.body.dataset.runs = String(Number(document.body.dataset.runs ?? 0) + 1);
  }

  function runInput() {
    const form = $('form').value;
    const mode = $('mode').value;
    records = readRecords(form);
    const scan = mode === 'scan';
    const many = records.length > 1 && !scan;
    $('records-section').hidden = !many;
    $('frames-section').hidden = !scan || records.length === 0;
    for (const label of document.querySelectorAll('.scan-only')) {
      label.hidden = !scan;
    }
    if (records.length === 0) {
      clearFrame();
      $('records-body').replaceChildren();
      $('frames-body').replaceChildren();
      setMessage('message', form === 'rtl433' && /\S/.test($('capture').value)
        ? "No line holds a row of rtl_433's output: its -F json lines, its codes : {N}HEX lines, " +
          'or the rows [00] {N} … of its bit buffer.'
        : 'The input is empty: paste one capture, or many, one per line.', true);
      return;
    }
    if (scan) {
      $('records-body').replaceChildren();
      try {
        runScan(form);
      } catch (error) {
        clearFrame();
        setMessage('message', 'The library could not handle this input: ' + error.message, true);
      }
      return;
    }
    $('frames-body').replaceChildren();
    let results;
    try {
      results = records.map((record) => runRecord(record, form, mode));
    } catch (error) {
      clearFrame();
      setMessage('message', 'The library could not handle this input: ' + error.message, true);
      return;
    }
    if (shown >= results.length) {
      shown = 0;
    }
    const failed = results.filter((result) => result.error);
    const odd = form === 'bits' ? records.find((record) => /[^01]/.test(record.text)) : undefined;
    if (failed.length === 0 && odd) {
      const hint = hintOf(odd, form);
      setMessage('message', 'Line ' + odd.line + ' holds characters other than 0 and 1, which framecodec ' +
        'reads as 0 bits' + (hint || '; choose hex or rows if the input is written so') + '.', false);
    } else if (failed.length === 0) {
      setMessage('message', many ? records.length + ' captures.' : '', false);
    } else {
      const first = failed[0];
      const hint = hintOf(records[results.indexOf(first)], form);
      setMessage('message', (many ? failed.length + ' of ' + records.length + ' lines not shown as frames; ' : '') +
        'line ' + first.line + ': ' + first.error + hint + '.', true);
    }
    if (many) {
      drawRecords(results);
    } else {
      $('records-body').replaceChildren();
    }
    showFrame(results[shown], mode, many);
  }

  function showRecord(index) {
    shown = index;
    const result = runRecord(records[index], $('form').value, $('mode').value);
    for (const row of $('records-body').children) {
      row.toggleAttribute('aria-current', Number(row.dataset.index) === index);
    }
    showFrame(result, $('mode').value, true);
    $('frame-section').scrollIntoView({ block: 'nearest' });
  }

  function build(event) {
    event.preventDefault();
    if (!lib) {
      return;
    }
    $('build-output').textContent = '';
    const body = $('build-body').value.trim();
    if (body.length === 0) {
      setMessage('build-message', 'Give the frame body in hex, from the length byte on.', true);
      return;
    }
    const bytes = encoder.encode(body);
    const status = put(bytes) ? lib._wb_build(bytes.length) : NO_MEMORY;
    if (status !== 0) {
      setMessage('build-message', 'The body does not parse: ' + message(status) + '.', true);
      return;
    }
    const size = lib._wb_bytes();
    setMessage('build-message', size + '-byte frame.', false);
    $('build-output').textContent = text(lib._wb_text(), lib._wb_text_size());
  }

  const LINE_PROGRAMS = ['stuffcodec e', 'stuffcodec d', 'chipcodec d', 'chipcodec e'];

  function lineStep(step) {
    if (!lib) {
      return;
    }
    const form = $('form').value;
    const found = readRecords(form);
    $('line-output').textContent = '';
    if (found.length === 0) {
      setMessage('line-message', 'The input is empty.', true);
      return;
    }
    const out = [];
    let size = found.length - 1;
    escaped = false;
    for (const record of found) {
      const error = parse(record, form);
      const status = error === null ? lib._wb_line(step) : 0;
      let problem = error ?? (status !== 0 ? message(status) : null);
      if (problem === null) {
        size += lib._wb_text_size();
        try {
          out.push(text(lib._wb_text(), lib._wb_text_size()));
        } catch (failure) {
          if (!(failure instanceof TooLong)) {
            throw failure;
          }
          problem = failure.message + '; ' + LINE_PROGRAMS[step] + ' prints it in full';
        }
      }
      if (problem !== null) {
        setMessage('line-message', 'Line ' + where(record) + ': ' + problem + '; nothing is shown.', true);
        return;
      }
    }
    let joined;
    try {
      joined = out.join('\n');
    } catch (failure) {
      if (!(failure instanceof RangeError)) {
        throw failure;
      }
      setMessage('line-message', 'The results of the ' + found.length + ' lines are ' + beyondText(size) + ' together' +
        '; show fewer lines at a time, or run ' + LINE_PROGRAMS[step] + ' on them; nothing is shown.', true);
      return;
    }
    const note = escaped ? 'Bytes that are no UTF-8 text are shown as \\xNN: the program writes them as they came. ' : '';
    setMessage('line-message', note + (found.length === 1 ? '' : found.length + ' lines.'), false);
    $('line-output').textContent = joined;
  }

  function copy(button) {
    const value = $(button.dataset.copy).textContent;
    const done = () => {
      const label = button.textContent;
      button.textContent = 'Copied';
      setTimeout(() => { button.textContent = label; }, 1200);
    };
    if (navigator.clipboard && window.isSecureContext) {
      navigator.clipboard.writeText(value).then(done, () => fallbackCopy(value, done));
    } else {
      fallbackCopy(value, done);
    }
  }

  function fallbackCopy(value, done) {
    const area = element('textarea');
    area.value = value;
    area.setAttribute('readonly', '');
    area.className = 'visually-hidden';
    document.body.append(area);
    area.select();
    try {
      document.execCommand('copy');
      done();
    } finally {
      area.remove();
    }
  }

  // ---- wiring ------------------------------------------------------------

  let pending = 0;
  function schedule() {
    clearTimeout(pending);
    pending = setTimeout(run, 150);
  }

  $('capture').addEventListener('input', () => {
    shown = 0;
    shownFrame = 0;
    schedule();
  });
  $('form').addEventListener('change', run);
  $('mode').addEventListener('change', run);
  $('example').addEventListener('click', () => {
    $('capture').value = EXAMPLE_CAPTURE;
    $('form').value = 'bits';
    $('mode').value = 'decode';
    run();
  });
  // The scan settings apply as they are typed or stepped, not only when the field is left.
  for (const id of ['preamble-bits', 'sync-errors']) {
    $(id).addEventListener('input', schedule);
  }
  $('frames-body').addEventListener('click', (event) => {
    const row = event.target.closest('tr');
    if (row) {
      showFound(Number(row.dataset.index), true);
    }
  });
  $('frames-body').addEventListener('keydown', (event) => {
    const row = event.target.closest('tr');
    if (row && (event.key === 'Enter' || event.key === ' ')) {
      event.preventDefault();
      showFound(Number(row.dataset.index), true);
    }
  });
  $('records-body').addEventListener('click', (event) => {
    const row = event.target.closest('tr');
    if (row) {
      showRecord(Number(row.dataset.index));
    }
  });
  $('records-body').addEventListener('keydown', (event) => {
    const row = event.target.closest('tr');
    if (row && (event.key === 'Enter' || event.key === ' ')) {
      event.preventDefault();
      showRecord(Number(row.dataset.index));
    }
  });
  $('build-form').addEventListener('submit', build);
  for (const button of document.querySelectorAll('[data-step]')) {
    button.addEventListener('click', () => lineStep(Number(button.dataset.step)));
  }
  for (const button of document.querySelectorAll('.copy')) {
    button.addEventListener('click', () => copy(button));
  }
  $('line-use').addEventListener('click', () => {
    $('capture').value = $('line-output').textContent;
    $('form').value = 'bits';
    run();
  });

  createWorkbench().then((module) => {
    lib = module;
    layout = {
      preambleBytes: lib._wb_preamble_bytes(),
      preambleLength: 8 * lib._wb_preamble_bytes(),
      syncBytes: lib._wb_sync_bytes(),
      lengthByte: lib._wb_length_byte(),
      checkBytes: lib._wb_check_sequence_bytes(),
      frameOverhead: lib._wb_length_byte() + 1 + lib._wb_check_sequence_bytes(),
      minInput: lib._wb_min_input(),
      maxInput: lib._wb_max_input(),
    };
    $('engine').textContent = 'library ready';
    document.body.dataset.ready = 'true';
    if ($('capture').value.length > 0) {
      run();
    } else {
      setMessage('message', 'Paste a capture, or load the example.', false);
    }
  }, (error) => {
    $('engine').textContent = 'the library did not load';
    setMessage('message', 'The library did not load: ' + error, true);
  });
}());
