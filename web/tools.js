// tools.js -- the page's other tools: the build form, the line-code buttons and the
// copy buttons.
'use strict';

{
  const wb = (window.workbench ??= {});
  const { $ } = wb;
  const LINE_PROGRAMS = ['stuffcodec e', 'stuffcodec d', 'chipcodec d', 'chipcodec e'];

  // Builds the frame of the body in the form, as radioframe build does under the
  // format in force.
  wb.build = function (event) {
    event.preventDefault();
    if (!wb.lib) {
      return;
    }
    $('build-output').textContent = '';
    const body = $('build-body').value.trim();
    if (!wb.readFormat()) {
      setMessage('The format does not read: ' + wb.formatError + '.');
      return;
    }
    const other = !wb.format.isDefault;
    if (body.length === 0) {
      setMessage(other ? 'Give the frame’s bytes behind the sync word in hex.'
        : 'Give the frame body in hex, from the length byte on.');
      return;
    }
    const size = wb.putText(body);
    const status = size < 0 ? wb.NO_MEMORY : wb.lib._wb_build(size);
    if (status !== 0) {
      setMessage('The body does not parse: ' + wb.message(status) + '.');
      return;
    }
    const bytes = wb.lib._wb_bytes();
    const bits = wb.lib._wb_text_size();
    wb.setMessage('build-message', other
      ? bytes + ' bytes behind the sync word, ' + bits + ' bits in all.' : bytes + '-byte frame.', false);
    $('build-output').textContent = wb.text(wb.lib._wb_text(), bits);
  };

  function setMessage(text) {
    wb.setMessage('build-message', text, true);
  }

  // The results of one line-code step over every record, or the problem that stops it.
  function lineResults(step, form, found) {
    const out = [];
    let size = found.length - 1;
    for (const record of found) {
      const error = wb.parse(record, form);
      const status = error === null ? wb.lib._wb_line(step) : 0;
      let problem = error ?? (status !== 0 ? wb.message(status) : null);
      if (problem === null) {
        size += wb.lib._wb_text_size();
        try {
          out.push(wb.text(wb.lib._wb_text(), wb.lib._wb_text_size()));
        } catch (failure) {
          if (!(failure instanceof wb.TooLong)) {
            throw failure;
          }
          problem = failure.message + '; ' + LINE_PROGRAMS[step] + ' prints it in full';
        }
      }
      if (problem !== null) {
        return { problem: 'Line ' + wb.where(record) + ': ' + problem + '; nothing is shown.' };
      }
    }
    return { out, size };
  }

  // Runs line-code step `step` over every line of the input, as bits.
  wb.lineStep = function (step) {
    if (!wb.lib) {
      return;
    }
    const form = $('form').value;
    const found = wb.readRecords(form);
    $('line-output').textContent = '';
    if (found.length === 0) {
      wb.setMessage('line-message', 'The input is empty.', true);
      return;
    }
    wb.escaped = false;
    const { out, size, problem } = lineResults(step, form, found);
    if (problem) {
      wb.setMessage('line-message', problem, true);
      return;
    }
    let joined;
    try {
      joined = out.join('\n');
    } catch (failure) {
      if (!(failure instanceof RangeError)) {
        throw failure;
      }
      wb.setMessage('line-message', 'The results of the ' + found.length + ' lines are ' + wb.beyondText(size) +
        ' together; show fewer lines at a time, or run ' + LINE_PROGRAMS[step] + ' on them; nothing is shown.', true);
      return;
    }
    const note = wb.escaped ? 'Bytes that are no UTF-8 text are shown as \\xNN: the program writes them as they came. ' : '';
    wb.setMessage('line-message', note + (found.length === 1 ? '' : found.length + ' lines.'), false);
    $('line-output').textContent = joined;
  };

  function fallbackCopy(value, done) {
    const area = wb.element('textarea');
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

  wb.copy = function (button) {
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
  };
}
