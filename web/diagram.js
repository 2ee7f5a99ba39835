// diagram.js -- the field diagram: one coloured box per field of the frame shown, each
// labelled and sized by the format in force (the default frame's byte places, or
// another format's sync word, length byte, check sequence, whitening and scrambler).
'use strict';

{
  const wb = (window.workbench ??= {});
  const { $ } = wb;
  const MAX_DIAGRAM_BYTES = 48; // payload bytes drawn one by one in the diagram

  wb.element = function (tag, cls, content) {
    const node = document.createElement(tag);
    if (cls) {
      node.className = cls;
    }
    if (content !== undefined) {
      node.textContent = content;
    }
    return node;
  };

  function fieldBox(name, cls, range, body) {
    const item = wb.element('li', 'field ' + cls);
    item.append(wb.element('span', 'field-name', name), wb.element('span', 'field-range', range),
      wb.element('code', 'field-hex', body));
    return item;
  }

  const spaced = (hex) => hex.replace(/(..)(?=.)/g, '$1 ');
  const range = (from, to) => (to - from === 1 ? 'byte ' + from : 'bytes ' + from + '–' + (to - 1));
  const bits = (count) => (count === 1 ? '1 bit' : count + ' bits');

  // The default frame's fields as byte ranges [from, to) of an n-byte frame. Short
  // frames have their check sequence over the sync word's last bytes. A frame
  // cut before its length byte has no known size: what follows the sync word
  // is the length byte, then the payload and the check sequence, to: null.
  function fields(n, lengthKnown = true) {
    const layout = wb.layout;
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

  // The fields behind the sync word of an n-byte frame under another format, as byte
  // ranges counted from the first byte behind the sync word; n is null when the
  // frame's length byte was not received.
  function formatFields(format, n) {
    const list = [];
    const at = format.length === 'fixed' ? 0 : format.lengthAt;
    const body = format.length === 'fixed' ? 0 : at + 1;
    if (at > 0) {
      list.push({ name: 'header', cls: 'payload', from: 0, to: at, note: 'in front of the length byte' });
    }
    if (body > 0) {
      list.push({ name: 'length byte', cls: 'length', from: at, to: body,
        note: format.length === 'byte' ? 'counts the payload' : 'counts the payload and the check sequence' });
    }
    if (n === null) {
      list.push({ name: format.checkBytes > 0 ? 'payload and check sequence' : 'payload', cls: 'check', from: body, to: null });
      return list;
    }
    const check = Math.max(body, n - format.checkBytes);
    if (check > body) {
      list.push({ name: 'payload', cls: 'payload', from: body, to: check,
        note: format.length === 'fixed' ? 'fixed: ' + format.fixedBytes + ' bytes' : undefined });
    }
    if (format.checkBytes > 0) {
      list.push({ name: 'check sequence', cls: 'check', from: check, to: n,
        note: bits(8 * format.checkBytes) + ', ' + format.check + ', ' + (format.lowFirst ? 'low' : 'high') + ' byte first' +
          (format.checkFrom > 0 ? ', over bytes ' + format.checkFrom + ' on' : '') +
          (format.checkOverAir ? ', over the whitened bytes' : '') });
    }
    return list;
  }

  // The box of one field, its bytes taken from `hex` (the frame in hex from the
  // field ranges' byte 0 on).
  function byteBox(field, hex, where) {
    if (field.to === null) {
      return fieldBox(field.name, field.cls, 'from byte ' + field.from + ' · not received', '… not received');
    }
    let shown = hex.slice(2 * field.from, 2 * field.to);
    const count = field.to - field.from;
    if (shown.length < 2 * count) {
      shown = (shown.length > 0 ? spaced(shown) + ' ' : '') + '… not received';
    } else if (field.cls === 'payload' && count > MAX_DIAGRAM_BYTES) {
      shown = spaced(shown.slice(0, 2 * MAX_DIAGRAM_BYTES)) + ' … (' + count + ' bytes)';
    } else {
      shown = spaced(shown);
    }
    return fieldBox(field.name, field.cls, where, shown);
  }

  // The diagram of a frame under the default format's layout.
  function defaultDiagram(list, frame, encode) {
    if (frame.preambleAt > 0) {
      list.append(fieldBox('lead-in', 'lead-in', frame.preambleAt + ' characters',
        frame.leadInNibbles > 0 ? frame.leadInNibbles + ' × 1010' : 'dropped'));
    }
    for (const field of fields(frame.bytes, !(frame.truncated && frame.lengthByte < 0))) {
      let where = field.to === null ? '' : range(field.from, field.to);
      if (field.cls === 'check' && frame.truncated) {
        where += ' · not received';
      } else if (field.cls === 'check' && !encode) {
        where += frame.valid ? ' · fresh, over the plain bytes' : ' · D0 0F: the check failed';
      } else if (field.cls === 'check') {
        where += ' · placeholder';
      }
      list.append(byteBox(field, frame.hex, where));
    }
  }

  // The diagram of a frame found under another format: its preamble and sync word as
  // the format has them, then the plain bytes behind the sync word, field by field,
  // and what whitens or scrambles them.
  function formatDiagram(list, frame) {
    const format = wb.format;
    list.append(fieldBox('preamble', 'preamble', bits(format.preambleBits) + ' · not checked',
      format.preambleBits > 0 ? spaced(format.preambleHex) : 'none'));
    list.append(fieldBox('sync word', 'sync', bits(format.syncBits), spaced(format.syncHex)));
    for (const field of formatFields(format, frame.whole)) {
      let where = field.to === null ? '' : range(field.from, field.to);
      if (field.note) {
        where += ' · ' + field.note;
      }
      if (field.cls === 'check' && frame.truncated) {
        where += ' · not received';
      }
      list.append(byteBox(field, frame.hex, where));
    }
    if (format.checkBytes === 0) {
      list.append(fieldBox('check sequence', 'check', 'none in this format', '–'));
    }
    if (format.whitening !== 'none') {
      list.append(fieldBox('whitening', 'note', format.whitening, 'over every byte behind the sync word'));
    }
    if (format.scrambler !== 'none') {
      list.append(fieldBox('scrambler', 'note', format.scrambler, 'over the payload'));
    }
  }

  // Draws the frame's fields; `frame.hex` holds its plain bytes.
  wb.drawDiagram = function (frame, encode, formatted) {
    const list = $('fields');
    list.replaceChildren();
    if (formatted) {
      formatDiagram(list, frame);
    } else {
      defaultDiagram(list, frame, encode);
    }
  };

  wb.clearFrame = function () {
    $('fields').replaceChildren();
    for (const id of ['verdict', 'check-received', 'check-computed', 'payload', 'air', 'output']) {
      $(id).textContent = '';
    }
    $('verdict').className = '';
    $('frame-line').textContent = '';
  };
}
