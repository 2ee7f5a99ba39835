// guess.js -- "find the format": the library's format search over the captures pasted,
// its answer as --format text with a button that puts it in the format field, and the
// report: what each part of the format explains, the formats that explain the
// captures as well, and what the captures leave open.
'use strict';

{
  const wb = (window.workbench ??= {});
  const { $ } = wb;
  // What wb_guess_value tells, by its field numbers.
  const FIELD = { status: 0, captures: 1, withSync: 2, fitting: 3, count: 4, more: 5, open: 6, syncBits: 7,
    preambleBits: 8, width: 9, poly: 10, init: 11, xorout: 12, reflected: 13, checkFrom: 14, initSettled: 15,
    explained: 16, lengthAt: 18, checkOverAir: 19 };
  const FOUND = 0;
  // Why the search found nothing, by its status.
  const FAILURES = [
    '',
    'no captures: paste the captures, one a line',
    'a single frame: the check sequence needs at least two frames of one length, and a third of another ' +
      'length to separate init from xorout',
    'the captures share no sync word behind an alternating preamble',
    "no two frames have one length: the check's polynomial needs two frames of one length",
    'no check sequence of 8, 16, 24 or 32 bits explains two of the captures',
  ];
  // The parts the captures may leave open, by their bit, and what settles each.
  const OPEN = [
    [1, 'init', 'two frames of different lengths separate init from xorout'],
    [2, 'poly', 'more frames of one length settle the polynomial'],
    [4, 'whitening', 'frames with a length byte, or of a known payload, settle the whitening'],
    [8, 'length', 'frames of different lengths settle the length rule'],
    [16, 'check', "more frames, of more lengths, settle the check's width and byte order"],
    [32, 'sync', 'captures whose first bytes behind the sync word differ settle where it ends'],
    [64, 'evidence', 'the check holds on too few bits to rule out chance: more frames settle it'],
  ];

  const value = (index, field) => wb.lib._wb_guess_value(index, FIELD[field]);
  const formatText = (index) => wb.text(wb.lib._wb_guess_text(), wb.lib._wb_guess_format(index));
  const ofCaptures = (part, all) => part + ' of ' + all + ' captures';
  const hexOf = (number, digits) => number.toString(16).padStart(digits, '0');

  // Hands every record of the input to the search; the records that do not read.
  function addCaptures(form) {
    const failed = [];
    wb.lib._wb_guess_start();
    const records = wb.readRecords(form);
    for (const record of records) {
      const error = wb.parse(record, form);
      const status = error === null ? wb.lib._wb_guess_add() : 0;
      if (error !== null) {
        failed.push(wb.name(record) + ': ' + error);
      } else if (status === wb.NOT_A_BIT) {
        failed.push(wb.name(record) + ': ' + wb.notABit(record, form));
      } else if (status !== 0) {
        failed.push(wb.name(record) + ': ' + wb.message(status));
      }
    }
    return { records, failed };
  }

  // The report's lines for people: [part, what it is and explains].
  function reportLines(text) {
    const captures = value(0, 'captures');
    const width = value(0, 'width');
    const digits = width / 4;
    const key = (name) => text.match(new RegExp('(?:^|,)' + name + '=([^,]*)'))?.[1] ?? '';
    const length = key('length');
    const at = value(0, 'lengthAt');
    const lengthByte = at === 0 ? 'the first byte' : 'byte ' + (at + 1) + ' (length-at=' + at + ')';
    const lengthSays = length === 'byte' ? ': ' + lengthByte + ' behind the sync word counts the payload behind it'
      : length === 'byte+check' ? ': ' + lengthByte + ' behind the sync word counts the payload behind it and the check'
        : ' payload bytes, no length byte';
    const from = value(0, 'checkFrom');
    let check = [width, hexOf(value(0, 'poly'), digits), hexOf(value(0, 'init'), digits),
      hexOf(value(0, 'xorout'), digits)].join(':') + (value(0, 'reflected') === 1 ? ':reflected' : '');
    if (!/^\d+:/.test(key('check'))) {
      check += ' (' + key('check') + ')';
    }
    check += (key('check-order') === 'low-first' ? ', low byte first' : ', high byte first') +
      ', over the bytes from the ' + (from === 0 ? 'first' : 'byte ' + (from + 1)) +
      ' behind the sync word through the payload, ' +
      (value(0, 'checkOverAir') === 1 ? 'as sent, after whitening (the check sent as computed)' : 'before whitening') +
      ': valid in ' +
      ofCaptures(value(0, 'explained'), captures);
    return [
      ['sync word', key('sync') + ', behind at least ' + value(0, 'preambleBits') + ' alternating bits: ' +
        ofCaptures(value(0, 'withSync'), captures)],
      ['whitening', key('whitening')],
      ['length', length + lengthSays + ': frames fit in ' + ofCaptures(value(0, 'fitting'), captures)],
      ['check', check],
      ['scrambler', key('scrambler') === 'chain'
        ? "chain: the default format's own frames (the check covers the payload as sent, so it does not show the scrambler)"
        : 'none (the check covers the payload as sent, so it does not show a scrambler)'],
    ];
  }

  // A format text with a button that puts it in the format field.
  function formatItem(text, label) {
    const item = wb.element('li');
    const apply = wb.element('button', 'apply', label);
    apply.type = 'button';
    apply.addEventListener('click', () => wb.applyFormat(text));
    item.append(wb.element('code', 'long', text), ' ', apply);
    return item;
  }

  function showReport() {
    const text = formatText(0);
    $('guess-format').textContent = text;
    $('guess-apply').onclick = () => wb.applyFormat(text);
    const report = $('guess-report');
    report.replaceChildren();
    for (const [part, says] of reportLines(text)) {
      const row = wb.element('div');
      row.append(wb.element('dt', '', part), wb.element('dd', '', says));
      report.append(row);
    }
    const alternatives = $('guess-alternatives');
    alternatives.replaceChildren();
    for (let index = 1; index < value(0, 'count'); index++) {
      alternatives.append(formatItem(formatText(index), 'Use this one'));
    }
    if (value(0, 'more') === 1) {
      alternatives.append(wb.element('li', '', 'and more'));
    }
    $('guess-alternatives-title').hidden = alternatives.children.length === 0;
    const open = $('guess-open');
    open.replaceChildren();
    for (const [bit, part, settle] of OPEN) {
      if ((value(0, 'open') & bit) !== 0) {
        open.append(wb.element('li', '', 'not settled: ' + part + ': ' + settle));
      }
    }
    const unexplained = value(0, 'captures') - value(0, 'explained');
    if (unexplained > 0) {
      open.append(wb.element('li', '', 'unexplained: ' + ofCaptures(unexplained, value(0, 'captures'))));
    }
    return open.children.length === 0 && alternatives.children.length === 0;
  }

  // Runs the format search over the captures pasted and shows what it found.
  wb.guess = function () {
    if (!wb.lib) {
      return;
    }
    $('guess-section').hidden = false;
    const { records, failed } = addCaptures($('form').value);
    const status = wb.lib._wb_guess_run();
    const notRead = failed.length > 0 ? ' ' + failed.length + ' not read; ' + failed[0] + '.' : '';
    $('guess-found').hidden = status !== FOUND;
    if (status !== FOUND) {
      wb.setMessage('guess-message', 'No format found: ' + FAILURES[status] + '.' + notRead, true);
    } else {
      const settled = showReport();
      const explained = value(0, 'explained');
      const all = value(0, 'captures');
      wb.setMessage('guess-message', (explained === all && settled
        ? 'One format explains every capture.' : 'The answer explains ' + ofCaptures(explained, all) +
          (settled ? '.' : '; the captures leave some of it open.')) + notRead, failed.length > 0);
    }
    document.body.dataset.guesses = String(Number(document.body.dataset.guesses ?? 0) + 1);
    return records.length;
  };
}
