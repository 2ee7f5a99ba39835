// views.js -- what the page shows of the results: the tables of captures and of frames
// found, and the frame view (its line, diagram, check sequence, payload and output).
'use strict';

{
  const wb = (window.workbench ??= {});
  const { $ } = wb;
  const MAX_ROWS = 1000; // rows of a table drawn at the most
  wb.state = { records: [], shown: 0, frames: [], shownFrame: 0 };

  // One row of a table of captures or frames; a verdict cell gets its colour.
  function tableRow(index, current, cells, labels) {
    const row = wb.element('tr');
    row.tabIndex = 0;
    row.dataset.index = String(index);
    cells.forEach((value, column) => {
      const cell = wb.element('td', 'c' + column);
      cell.dataset.label = labels[column];
      cell.append(wb.element('span', 'visually-hidden', labels[column] + ' '), String(value));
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

  // Marks row `index` of a table's body as the one shown.
  wb.markRow = function (bodyId, index) {
    for (const row of $(bodyId).children) {
      if (Number(row.dataset.index) === index) {
        row.setAttribute('aria-current', 'true');
      } else {
        row.removeAttribute('aria-current');
      }
    }
  };

  // The cells of a capture's row: decoded, encoded, or its first frame found.
  function recordCells(result) {
    const layout = wb.layout;
    if (result.error) {
      return [result.line, '–', '–', result.error, '–'];
    }
    if (result.found) {
      return [result.line, result.found.preambleAt, result.found.bytes, result.found.payload, result.found.verdict];
    }
    const frame = result.frame;
    return [result.line, frame.preambleAt, frame.bytes,
      frame.hex.slice(2 * (layout.lengthByte + 1), frame.hex.length - 2 * layout.checkBytes),
      $('mode').value === 'encode' ? 'encoded' : (frame.valid ? 'ok' : 'BAD')];
  }

  wb.drawRecords = function (results) {
    const body = $('records-body');
    body.replaceChildren();
    results.slice(0, MAX_ROWS).forEach((result, index) => {
      const row = tableRow(index, index === wb.state.shown, recordCells(result),
        ['line', 'preamble at', 'bytes', 'payload', 'verdict']);
      if (result.error) {
        row.children[3].classList.add('error');
      }
      body.append(row);
    });
    $('records-note').textContent = results.length > MAX_ROWS
      ? 'Showing the first ' + MAX_ROWS + ' of ' + results.length + ' captures.' : '';
  };

  wb.drawFrames = function () {
    const { frames, records, shownFrame } = wb.state;
    const body = $('frames-body');
    body.replaceChildren();
    frames.slice(0, MAX_ROWS).forEach((frame, index) => {
      body.append(tableRow(index, index === shownFrame, [wb.where(records[frame.record]), frame.offset, frame.bytes,
        frame.payload, frame.verdict], ['line', 'offset', 'bytes', 'payload', 'verdict']));
    });
    $('frames-note').textContent = frames.length > MAX_ROWS
      ? 'Showing the first ' + MAX_ROWS + ' of ' + frames.length + ' frames.' : '';
  };

  // The line above the diagram for a frame the scanner found.
  function foundLine(record, frame) {
    const formatted = !wb.format.defaultFrames;
    let line = 'Line ' + wb.where(record) + ': frame at bit ' + frame.offset + ', behind ' + frame.preambleBits +
      ' preamble bits, ' + frame.syncErrors + ' sync bits wrong; ' + frame.bytes +
      (formatted ? ' bytes behind the sync word' : ' bytes');
    if (frame.truncated) {
      line += ' of ' + (frame.whole === null || (!formatted && frame.lengthByte < 0)
        ? 'a frame whose length byte is missing' : frame.whole) + ': the input ends inside it';
    }
    return line + (formatted ? '; bytes are counted from behind the sync word.' : '.');
  }

  // Shows a frame the scanner found in `record`, as scan or inspect found it.
  wb.showScanned = function (record, frame) {
    const formatted = !wb.format.defaultFrames;
    wb.clearFrame();
    $('frame-line').textContent = foundLine(record, frame);
    if (formatted) {
      wb.drawDiagram({ ...frame, preambleAt: 0 }, false, true);
    } else {
      wb.drawDiagram({ ...frame, preambleAt: 0, bytes: frame.whole }, false, false);
    }
    $('verdict-fact').hidden = false;
    $('received-title').textContent = formatted ? 'received' : 'received (over the scrambled bytes)';
    $('computed-title').textContent = 'computed over the received bytes';
    $('check-received').textContent = wb.checkHex(frame.received);
    $('check-computed').textContent = wb.checkHex(frame.computed);
    $('verdict').textContent = frame.verdict;
    $('verdict').className = frame.valid ? 'ok' : 'bad';
    $('payload').textContent = frame.payload;
    $('air').textContent = frame.air;
    $('air-title').textContent = formatted ? 'bytes received behind the sync word, still whitened (hex)'
      : 'bytes received from the sync word on, still whitened (hex)';
    $('output-title').textContent = formatted ? 'framecodec d output: none, it reads the default format only'
      : frame.truncated ? 'framecodec d output: none for a frame that is not whole'
        : 'framecodec d prints for the frame';
    $('output').textContent = frame.text;
  };

  // Shows found frame `index` in the diagram: its record scanned again, as the scan found it.
  wb.showFound = function (index, scroll) {
    const { frames, records } = wb.state;
    wb.state.shownFrame = index;
    wb.markRow('frames-body', index);
    const listed = frames[index];
    const record = records[listed.record];
    const result = wb.scanRecord(record, $('form').value);
    const frame = result.error ? result : wb.foundFrame(listed.index, true);
    if (frame.error) {
      wb.clearFrame();
      $('frame-line').textContent = 'Line ' + wb.where(record) + ': ' + frame.error + '.';
      return;
    }
    wb.showScanned(record, frame);
    if (scroll) {
      $('frame-section').scrollIntoView({ block: 'nearest' });
    }
  };

  // Shows a decoded or encoded capture, or its first frame under another format.
  wb.showFrame = function (result, mode, many) {
    wb.clearFrame();
    const where = many ? 'Line ' + result.line + ': ' : '';
    if (result.error) {
      $('frame-line').textContent = where + result.error + '.';
      return;
    }
    if (result.found) {
      wb.showScanned(wb.state.records[wb.state.shown], result.found);
      return;
    }
    const layout = wb.layout;
    const frame = result.frame;
    const encode = mode === 'encode';
    let line = where + frame.bytes + ' bytes, preamble at character ' + frame.preambleAt + '.';
    if (frame.bitsSize > layout.maxInput) {
      line += ' framecodec refuses arguments longer than ' + layout.maxInput +
        ' characters (status 255); the page shows the frame all the same.';
    }
    $('frame-line').textContent = line;
    wb.drawDiagram(frame, encode, false);
    const check = frame.hex.length - 2 * layout.checkBytes;
    $('verdict-fact').hidden = encode;
    $('received-title').textContent = encode ? 'placeholder in the input' : 'received (over the scrambled bytes)';
    $('computed-title').textContent = encode ? 'written over the scrambled bytes, then whitened'
      : 'computed over the received bytes';
    const hex4 = (value) => value.toString(16).padStart(4, '0');
    if (encode) {
      $('check-received').textContent = frame.hex.slice(check);
      $('check-computed').textContent = frame.written < 0 ? '–' : hex4(frame.written);
    } else {
      $('check-received').textContent = hex4(frame.received);
      $('check-computed').textContent = hex4(frame.computed);
      $('verdict').textContent = frame.valid ? 'ok' : 'BAD';
      $('verdict').className = frame.valid ? 'ok' : 'bad';
    }
    $('payload').textContent = frame.bytes > layout.lengthByte + 1 + layout.checkBytes
      ? frame.hex.slice(2 * (layout.lengthByte + 1), check) : '';
    $('air').textContent = frame.air;
    $('air-title').textContent = encode ? 'bytes sent (hex)' : 'bytes received, still whitened (hex)';
    $('output-title').textContent = encode ? 'framecodec e prints' : 'framecodec d prints';
    $('output').textContent = frame.text;
  };

  // Scans every record and lists every frame found, with the counts above them.
  wb.runScan = function (form) {
    const state = wb.state;
    state.frames = [];
    const failed = [];
    let without = 0;
    for (const [at, record] of state.records.entries()) {
      const result = wb.scanRecord(record, form);
      if (result.error) {
        failed.push({ record, error: result.error });
        continue;
      }
      without += result.count === 0 ? 1 : 0;
      for (let index = 0; index < result.count; index++) {
        const frame = wb.foundFrame(index, false);
        if (frame.error) {
          failed.push({ record, error: frame.error });
          break;
        }
        state.frames.push({ record: at, index, ...frame });
      }
    }
    if (state.shownFrame >= state.frames.length) {
      state.shownFrame = 0;
    }
    const count = (verdict) => state.frames.filter((frame) => frame.verdict === verdict).length;
    const captures = state.records.length === 1 ? '1 capture' : state.records.length + ' captures';
    let summary = (state.frames.length === 1 ? '1 frame' : state.frames.length + ' frames') + ' in ' + captures + ': ' +
      count('ok') + ' ok, ' + count('BAD') + ' BAD, ' + count('truncated') + ' truncated; ' +
      without + ' without a frame.';
    if (failed.length > 0) {
      summary += ' ' + failed.length + ' not read; ' + wb.name(failed[0].record) + ': ' + failed[0].error + '.';
    }
    wb.setMessage('message', summary, failed.length > 0);
    wb.drawFrames();
    if (state.frames.length === 0) {
      wb.clearFrame();
      $('frame-line').textContent = 'No frame found.';
    } else {
      wb.showFound(state.shownFrame, false);
    }
  };
}
