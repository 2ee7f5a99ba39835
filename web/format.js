// format.js -- the format field: the named formats to choose from, or key=value text,
// read by the library's parse_format. wb.format holds what the other scripts need
// of the format in force; wb.layout the default frame's layout and framecodec's limits.
'use strict';

{
  const wb = (window.workbench ??= {});
  const { $ } = wb;
  // What the library's wb_format_get tells, by its field numbers.
  const FIELD = { preambleBits: 0, syncBits: 1, length: 2, fixedBytes: 3, whitening: 4, checkBytes: 5,
    lowFirst: 6, scrambler: 7, defaultFrames: 8, isDefault: 9, lengthAt: 10, checkFrom: 11, checkOverAir: 12 };
  const LENGTHS = ['byte', 'byte+check', 'fixed'];
  const WHITENINGS = ['pn9', 'pn9-ccitt', 'none'];
  const CUSTOM = '';  // the choice of the list that stands for text of one's own

  wb.format = null;
  wb.formatError = null;  // the library's message for the text in the field, or null

  // The default frame's layout and framecodec's accepted input, from the library.
  function readLayout() {
    const lib = wb.lib;
    wb.layout = {
      preambleBytes: lib._wb_preamble_bytes(),
      preambleLength: 8 * lib._wb_preamble_bytes(),
      syncBytes: lib._wb_sync_bytes(),
      lengthByte: lib._wb_length_byte(),
      checkBytes: lib._wb_check_sequence_bytes(),
      frameOverhead: lib._wb_length_byte() + 1 + lib._wb_check_sequence_bytes(),
      minInput: lib._wb_min_input(),
      maxInput: lib._wb_max_input(),
    };
  }

  // The named formats, as the library lists them: { name, text, summary }.
  function namedFormats() {
    const lib = wb.lib;
    const part = (index, which) => wb.text(lib._wb_named(index, which), lib._wb_named_size(index, which));
    return Array.from({ length: lib._wb_named_count() }, (_, index) =>
      ({ name: part(index, 0), text: part(index, 1), summary: part(index, 2) }));
  }

  // The format the library holds, as the page uses it.
  function formatFacts() {
    const get = (field) => wb.lib._wb_format_get(FIELD[field]);
    const text = wb.text(wb.lib._wb_format_text(), wb.lib._wb_format_text_size());
    const key = (name) => text.match(new RegExp('(?:^|,)' + name + '=([^,]*)'))?.[1] ?? '';
    const bits = (value) => value.replace(/^\{\d+\}/, '');
    return {
      text,
      preambleBits: get('preambleBits'),
      preambleHex: bits(key('preamble')),
      syncBits: get('syncBits'),
      syncHex: bits(key('sync')),
      length: LENGTHS[get('length')],
      fixedBytes: get('fixedBytes'),
      whitening: WHITENINGS[get('whitening')],
      checkBytes: get('checkBytes'),
      check: key('check'),
      lowFirst: get('lowFirst') === 1,
      scrambler: get('scrambler') === 0 ? 'chain' : 'none',
      defaultFrames: get('defaultFrames') === 1,
      isDefault: get('isDefault') === 1,
      lengthAt: get('lengthAt'),
      checkFrom: get('checkFrom'),
      checkOverAir: get('checkOverAir') === 1,
    };
  }

  // Reads the field's text with the library: true when it reads, and the
  // format is then the one scan, inspect and build run under.
  wb.readFormat = function () {
    const value = $('format').value.trim() || 'default';
    const size = wb.putText(value);
    const status = size < 0 ? wb.NO_MEMORY : wb.lib._wb_format(size);
    wb.formatError = status === 0 ? null : wb.message(status);
    if (status === 0) {
      wb.format = formatFacts();
    }
    const chosen = [...$('format-name').options].find((option) => option.value === value || option.title === value);
    $('format-name').value = chosen ? chosen.value : CUSTOM;
    wb.setMessage('format-message', wb.formatError ?? 'reads as ' + wb.format.text, wb.formatError !== null);
    $('format').setAttribute('aria-invalid', String(wb.formatError !== null));
    showFormatNotes();
    return status === 0;
  };

  // Puts `text` in the field, as if typed, and runs the page under it.
  wb.applyFormat = function (text) {
    $('format').value = text;
    wb.readFormat();
    wb.run();
  };

  // The labels of the mode and of the build form that depend on the format.
  function showFormatNotes() {
    const other = wb.format !== null && !wb.format.isDefault;
    $('build-label').textContent = other
      ? 'The frame’s bytes behind the sync word in hex, without the check sequence'
      : 'Frame body in hex, from the length byte on';
    $('build-hint').hidden = other;
    $('build-format-hint').hidden = !other;
    $('build-title-out').textContent = other ? 'the frame’s bits (radioframe build --format)' : 'bits to send';
  }

  // The width of the format's check values in hex digits.
  wb.checkDigits = () => 2 * (wb.format?.checkBytes ?? wb.layout.checkBytes);
  wb.checkHex = (value) => (value < 0 ? '–' : value.toString(16).padStart(wb.checkDigits(), '0'));

  // Fills the list of named formats and reads the field as it stands.
  wb.startFormats = function () {
    readLayout();
    const list = $('format-name');
    for (const named of namedFormats()) {
      const option = document.createElement('option');
      option.value = named.name;
      option.textContent = named.name + ' — ' + named.summary;
      option.title = named.text;
      list.append(option);
    }
    const own = document.createElement('option');
    own.value = CUSTOM;
    own.textContent = 'key=value text of your own';
    list.append(own);
    wb.readFormat();
  };
}
