// workbench.js -- the page's start: runs the input through the steps the mode and the
// format choose, and wires the controls. The other scripts (library.js, format.js,
// diagram.js, steps.js, views.js, guess.js, tools.js) fill the shared namespace
// `workbench` before this one runs; every bit and byte shown comes from a library call.
'use strict';

{
  const wb = (window.workbench ??= {});
  const { $ } = wb;
  const EXAMPLE_CAPTURE = '@EXAMPLE_CAPTURE@';
  const state = wb.state;

  // Runs the input and counts the runs in the body's data-runs, for whoever waits on one.
  wb.run = function () {
    if (!wb.lib) {
      return;
    }
    runInput();
    document.body.dataset.runs = String(Number(document.body.dataset.runs ?? 0) + 1);
  };

  function clearAll(text) {
    wb.clearFrame();
    $('records-body').replaceChildren();
    $('frames-body').replaceChildren();
    wb.setMessage('message', text, true);
  }

  // Why the input cannot run under the format in force, or ''.
  function formatRefusal(mode) {
    if (!wb.readFormat()) {
      return 'The format does not read: ' + wb.formatError + '.';
    }
    if (mode === 'encode' && !wb.format.isDefault) {
      return 'encode is framecodec e’s step and keeps its frame, the default format; ' +
        'the build form below makes frames of any format.';
    }
    return '';
  }

  function runInput() {
    const form = $('form').value;
    const mode = $('mode').value;
    state.records = wb.readRecords(form);
    const scan = mode === 'scan';
    const many = state.records.length > 1 && !scan;
    $('records-section').hidden = !many;
    $('frames-section').hidden = !scan || state.records.length === 0;
    for (const label of document.querySelectorAll('.scan-only')) {
      label.hidden = !scan;
    }
    const refusal = formatRefusal(mode);
    if (refusal) {
      $('records-section').hidden = true;
      $('frames-section').hidden = true;
      clearAll(refusal);
      return;
    }
    if (state.records.length === 0) {
      clearAll(form === 'rtl433' && /\S/.test($('capture').value)
        ? "No line holds a row of rtl_433's output: its -F json lines, its codes : {N}HEX lines, " +
          'or the rows [00] {N} … of its bit buffer.'
        : 'The input is empty: paste one capture, or many, one per line.');
      return;
    }
    try {
      if (scan) {
        $('records-body').replaceChildren();
        wb.runScan(form);
      } else {
        $('frames-body').replaceChildren();
        runRecords(form, mode, many);
      }
    } catch (error) {
      wb.clearFrame();
      wb.setMessage('message', 'The library could not handle this input: ' + error.message, true);
    }
  }

  // One record decoded or encoded as framecodec does, or, under a format other than
  // the default's frames, its first frame as radioframe inspect shows it.
  function runOne(record, form, mode) {
    return mode === 'decode' && !wb.format.defaultFrames ? wb.inspectRecord(record, form)
      : wb.runRecord(record, form, mode);
  }

  function runRecords(form, mode, many) {
    const results = state.records.map((record) => runOne(record, form, mode));
    if (state.shown >= results.length) {
      state.shown = 0;
    }
    const failed = results.filter((result) => result.error);
    const odd = form === 'bits' && wb.format.defaultFrames
      ? state.records.find((record) => /[^01]/.test(record.text)) : undefined;
    if (failed.length === 0 && odd) {
      const hint = wb.hintOf(odd, form);
      wb.setMessage('message', 'Line ' + odd.line + ' holds characters other than 0 and 1, which framecodec ' +
        'reads as 0 bits' + (hint || '; choose hex or rows if the input is written so') + '.', false);
    } else if (failed.length === 0) {
      wb.setMessage('message', many ? state.records.length + ' captures.' : '', false);
    } else {
      const first = failed[0];
      const hint = wb.hintOf(state.records[results.indexOf(first)], form);
      wb.setMessage('message', (many ? failed.length + ' of ' + state.records.length + ' lines not shown as frames; ' : '') +
        'line ' + first.line + ': ' + first.error + hint + '.', true);
    }
    if (many) {
      wb.drawRecords(results);
    } else {
      $('records-body').replaceChildren();
    }
    wb.showFrame(results[state.shown], mode, many);
  }

  function showRecord(index) {
    state.shown = index;
    const result = runOne(state.records[index], $('form').value, $('mode').value);
    wb.markRow('records-body', index);
    wb.showFrame(result, $('mode').value, true);
    $('frame-section').scrollIntoView({ block: 'nearest' });
  }

  // ---- wiring ------------------------------------------------------------

  let pending = 0;
  function schedule() {
    clearTimeout(pending);
    pending = setTimeout(wb.run, 150);
  }

  // A table's rows answer a click, and Enter or space on the row with the focus.
  function onRows(bodyId, show) {
    $(bodyId).addEventListener('click', (event) => {
      const row = event.target.closest('tr');
      if (row) {
        show(Number(row.dataset.index));
      }
    });
    $(bodyId).addEventListener('keydown', (event) => {
      const row = event.target.closest('tr');
      if (row && (event.key === 'Enter' || event.key === ' ')) {
        event.preventDefault();
        show(Number(row.dataset.index));
      }
    });
  }

  // Every control's handler.
  function wire() {
    $('capture').addEventListener('input', () => {
      state.shown = 0;
      state.shownFrame = 0;
      schedule();
    });
    $('form').addEventListener('change', wb.run);
    $('mode').addEventListener('change', wb.run);
    $('format-name').addEventListener('change', () => {
      if ($('format-name').value !== '') {
        $('format').value = $('format-name').value;
      }
      $('format').focus();
      wb.run();
    });
    $('format').addEventListener('input', schedule);
    $('example').addEventListener('click', () => {
      $('capture').value = EXAMPLE_CAPTURE;
      $('form').value = 'bits';
      $('mode').value = 'decode';
      $('format').value = 'default';
      wb.run();
    });
    // The scan settings apply as they are typed or stepped, not only when the field is left.
    for (const id of ['preamble-bits', 'sync-errors']) {
      $(id).addEventListener('input', schedule);
    }
    onRows('frames-body', (index) => wb.showFound(index, true));
    onRows('records-body', showRecord);
    $('guess').addEventListener('click', wb.guess);
    $('build-form').addEventListener('submit', wb.build);
    for (const button of document.querySelectorAll('[data-step]')) {
      button.addEventListener('click', () => wb.lineStep(Number(button.dataset.step)));
    }
    for (const button of document.querySelectorAll('.copy')) {
      button.addEventListener('click', () => wb.copy(button));
    }
    $('line-use').addEventListener('click', () => {
      $('capture').value = $('line-output').textContent;
      $('form').value = 'bits';
      wb.run();
    });
  }

  wire();
  createWorkbench().then((module) => {
    wb.lib = module;
    wb.startFormats();
    $('engine').textContent = 'library ready';
    document.body.dataset.ready = 'true';
    if ($('capture').value.length > 0) {
      wb.run();
    } else {
      wb.setMessage('message', 'Paste a capture, or load the example.', false);
    }
  }, (error) => {
    $('engine').textContent = 'the library did not load';
    wb.setMessage('message', 'The library did not load: ' + error, true);
  });
}
