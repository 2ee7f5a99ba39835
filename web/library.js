// library.js -- the page's bridge to the library (radioframe.js): bytes in, text out.
// Every script of the page shares the one namespace object `workbench`; this one
// gives it the library calls that the others build on. Plain scripts, loaded in
// order, because a browser does not load ES modules from a page opened as a file.
'use strict';

{
  const wb = (window.workbench ??= {});
  wb.FORMS = { bits: 0, hex: 1, rows: 2, rtl433: 3 };
  wb.NO_MEMORY = 100;
  wb.NOT_A_BIT = 101;
  wb.BAD_ROW = 103;
  wb.BAD_FORMAT = 105;

  wb.$ = (id) => document.getElementById(id);
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();
  wb.encoder = encoder;
  wb.lib = null;
  // Whether a text since the last reset showed bytes as \xNN.
  wb.escaped = false;

  // A result that the browser cannot hold as one string (about 512 M characters in
  // Chromium): its decoder then gives an empty string, and joining throws.
  wb.beyondText = (size) => size.toLocaleString('en') + ' characters, more than the browser holds in one text';
  class TooLong extends Error {
    constructor(size) {
      super('the result is ' + wb.beyondText(size));
    }
  }
  wb.TooLong = TooLong;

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
  wb.utf8Length = utf8Length;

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
  wb.bytesText = bytesText;

  // The `size` bytes at `pointer` in the library's memory, as text.
  wb.text = function (pointer, size) {
    if (size === 0) {
      return '';
    }
    const bytes = wb.lib.HEAPU8.subarray(pointer, pointer + size);
    let value;
    try {
      value = decoder.decode(bytes);
      if (value.includes('\ufffd')) {
        value = bytesText(bytes);
        wb.escaped ||= value.includes('\\x');
      }
    } catch (error) {
      throw error instanceof RangeError ? new TooLong(size) : error;
    }
    if (value.length === 0) {
      throw new TooLong(size);
    }
    return value;
  };

  wb.message = (status) => wb.text(wb.lib._wb_message(status), wb.lib._wb_message_size(status));

  // Hands `bytes` to the library; false when its memory cannot grow.
  wb.put = function (bytes) {
    const pointer = wb.lib._wb_input(bytes.length);
    if (pointer === 0) {
      return false;
    }
    wb.lib.HEAPU8.set(bytes, pointer);
    return true;
  };

  // Hands `text` to the library as UTF-8; its size in bytes, or -1 when memory ran out.
  wb.putText = function (text) {
    const bytes = encoder.encode(text);
    return wb.put(bytes) ? bytes.length : -1;
  };

  // Parses one record into bit text; returns null or the error's message. A row is
  // found again on its line, so that the library reads it in its place.
  wb.parse = function (record, form) {
    const size = wb.putText(record.text);
    if (size < 0) {
      return wb.message(wb.NO_MEMORY);
    }
    if (record.index === undefined) {
      const status = wb.lib._wb_parse(wb.FORMS[form], size);
      return status === 0 ? null : wb.message(status);
    }
    wb.lib._wb_rows_again(record.state, wb.FORMS[form], size);
    const status = wb.lib._wb_row_parse(record.index);
    if (status === wb.BAD_ROW) {
      return 'column ' + wb.lib._wb_row_column() + ': ' + wb.message(status);
    }
    return status === 0 ? null : wb.message(status);
  };

  // What the record reads as when it does not read in `form`, as radioframe's
  // hint says it, with the input form to choose: " (this reads as hex: choose
  // “hex” as the input)", or ''.
  wb.hintOf = function (record, form) {
    const size = wb.putText(record.text);
    if (size < 0) {
      return '';
    }
    const hint = wb.lib._wb_hint(wb.FORMS[form], size);
    return wb.text(wb.lib._wb_hint_text(), hint).replace(/try --from (\w+)\)$/, (_, value) => {
      const option = wb.$('form').querySelector('option[value="' + value + '"]');
      return 'choose “' + (option ? option.textContent : value) + '” as the input)';
    });
  };

  // The message for a character that is no bit, at the column the library named.
  wb.notABit = function (record, form) {
    const bytes = encoder.encode(record.text);
    const at = wb.lib._wb_not_a_bit_at() - 1;
    return 'column ' + (at + 1) + ': ' + wb.message(wb.NOT_A_BIT) + " '" +
      bytesText(bytes.subarray(at, at + Math.max(1, utf8Length(bytes, at)))) + "'" + wb.hintOf(record, form);
  };

  // The rows of a line of bit rows or of rtl_433's output: { row, index } each.
  wb.rowsOf = function (line, form) {
    const size = wb.putText(line);
    if (size < 0) {
      return [{ row: 1, index: 0 }];
    }
    const count = wb.lib._wb_rows(wb.FORMS[form], size);
    const state = wb.lib._wb_rows_line();
    return Array.from({ length: count }, (_, index) => ({ row: wb.lib._wb_row_number(index), index, state }));
  };

  // The records of the text area, each with its line number: every line that is not
  // blank (only spaces and tabs), and in rows and rtl_433's output each row of a line
  // (most lines of rtl_433's output hold none). A CR in front of the line end belongs
  // to the line end.
  wb.readRecords = function (form) {
    const lines = wb.$('capture').value.split('\n');
    const found = [];
    const split = form === 'rows' || form === 'rtl433';
    wb.lib._wb_rows_start();
    lines.forEach((line, index) => {
      const text = line.endsWith('\r') ? line.slice(0, -1) : line;
      if (/^[ \t]*$/.test(text)) {
        return;
      }
      if (!split) {
        found.push({ line: index + 1, text });
        return;
      }
      for (const row of wb.rowsOf(text, form)) {
        found.push({ line: index + 1, text, ...row });
      }
    });
    return found;
  };

  // A record as the tables show it: its line, or its line and row.
  wb.where = (record) => (record.row === undefined ? String(record.line) : record.line + ':' + record.row);
  // A record as messages name it.
  wb.name = (record) => 'line ' + wb.where(record);

  wb.setMessage = function (id, text, error) {
    wb.$(id).textContent = text;
    wb.$(id).className = error ? 'error' : '';
  };
}
