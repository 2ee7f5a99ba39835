// The workbench page in a real browser: Debian's Chromium driven by playwright-core,
// the page served from 127.0.0.1, every expected value taken from the built programs.
//
//   WORKBENCH_PAGE  the built page (build/web/page)
//   RADIOFRAME_BIN  the folder of the native framecodec, stuffcodec, chipcodec and radioframe
//   CHROMIUM        the browser (default: chromium on PATH)
//   SCREENSHOTS     where the screenshots go (default: the page's parent folder)
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { readFileSync, existsSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const examples = path.resolve(here, '../../examples');
const pageDir = path.resolve(process.env.WORKBENCH_PAGE ?? path.resolve(here, '../../build/web/page'));
const binDir = path.resolve(process.env.RADIOFRAME_BIN ?? path.resolve(here, '../../build/default/bin'));
const shotDir = path.resolve(process.env.SCREENSHOTS ?? path.dirname(pageDir));

function findChromium() {
  if (process.env.CHROMIUM) {
    return process.env.CHROMIUM;
  }
  for (const dir of (process.env.PATH ?? '').split(path.delimiter)) {
    const candidate = path.join(dir, 'chromium');
    if (dir && existsSync(candidate)) {
      return candidate;
    }
  }
  throw new Error('chromium not found on PATH; set CHROMIUM');
}

// What a program prints for one argument, as the shell's "$(cat file)" passes it.
function program(name, mode, argument) {
  return execFileSync(path.join(binDir, name), [mode, argument], { encoding: 'latin1' });
}

// The same, as the bytes it wrote.
function programBytes(name, mode, argument) {
  return execFileSync(path.join(binDir, name), [mode, argument]);
}

// The frames that `radioframe scan --json` finds in `input`, one object each.
function scan(input, args = []) {
  const run = spawnSync(path.join(binDir, 'radioframe'), ['scan', '--json', ...args], { input, encoding: 'latin1' });
  assert.ok(run.status === 0 || run.status === 1, `radioframe scan: ${run.stderr}`);
  return run.stdout.split('\n').filter((line) => line.length > 0).map((line) => JSON.parse(line));
}

// The counts that `radioframe scan --summary` gives for `input`, as the page words them.
function scanSummary(input, args = []) {
  const run = spawnSync(path.join(binDir, 'radioframe'), ['scan', '--summary', ...args], { input, encoding: 'latin1' });
  const counts = run.stderr.match(/summary: records (\d+), ok (\d+), BAD (\d+), truncated (\d+), without a frame (\d+)/);
  assert.ok(counts, `radioframe scan --summary: ${run.stderr}`);
  const [records, ok, bad, truncated, without] = counts.slice(1).map(Number);
  const frames = ok + bad + truncated;
  return `${frames === 1 ? '1 frame' : frames + ' frames'} in ${records} captures: ${ok} ok, ${bad} BAD, ` +
    `${truncated} truncated; ${without} without a frame.`;
}

// A frame's row in the table, as the JSON of radioframe scan gives it.
const rowOf = (frame) => [frame.row === undefined ? String(frame.line) : `${frame.line}:${frame.row}`,
  String(frame.offset), String(frame.bytes), frame.payload, frame.truncated ? 'truncated' : frame.valid ? 'ok' : 'BAD'];

function example(name) {
  return readFileSync(path.join(examples, name), 'latin1').replace(/\n+$/, '');
}

// The frame that framecodec printed, from its preamble on: the lead-in nibbles
// in front of it are alternating bits, which the sync pattern never is.
const SYNC_PATTERN = '11101001110010101110100111001010';
function frameBytes(printed) {
  const sync = printed.indexOf(SYNC_PATTERN);
  assert.ok(sync >= 32, 'framecodec printed a frame');
  const bits = printed.slice(sync - 32);
  const bytes = [];
  for (let i = 0; i + 8 <= bits.length; i += 8) {
    bytes.push(parseInt(bits.slice(i, i + 8), 2));
  }
  return bytes;
}
const hex = (bytes) => bytes.map((b) => b.toString(16).padStart(2, '0')).join('');

// What the page should show for a decode that framecodec printed.
function expectedDecode(printed) {
  const bytes = frameBytes(printed);
  const n = bytes.length;
  return {
    payload: hex(bytes.slice(9, n - 2)),
    verdict: bytes[n - 2] === 0xd0 && bytes[n - 1] === 0x0f ? 'BAD' : 'ok',
    bytes: n,
  };
}

function flip(text, index) {
  return text.slice(0, index) + (text[index] === '1' ? '0' : '1') + text.slice(index + 1);
}

// A static server for the page's folder, on a free port of 127.0.0.1.
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm' };
function serve(root) {
  const server = createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    const file = path.join(root, name === '/' ? 'index.html' : name);
    if (!file.startsWith(root + path.sep) || !existsSync(file) || !statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'content-type': TYPES[path.extname(file)] ?? 'application/octet-stream' });
    response.end(readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

let server;
let browser;
let page;
let base;
const failures = [];

before(async () => {
  server = await serve(pageDir);
  base = `http://127.0.0.1:${server.address().port}/`;
  const root = typeof process.getuid === 'function' && process.getuid() === 0;
  browser = await chromium.launch({
    executablePath: findChromium(),
    headless: true,
    chromiumSandbox: !root,
    args: ['--headless', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
      '--disable-sync', '--no-first-run'],
  });
  page = await browser.newPage({ viewport: { width: 1100, height: 900 } });
  page.on('pageerror', (error) => failures.push(error.message));
  page.on('console', (entry) => {
    if (entry.type() === 'error' || entry.type() === 'warning') failures.push(entry.text());
  });
  await page.goto(base);
  await page.waitForSelector('body[data-ready="true"]');
});

after(async () => {
  await browser?.close();
  server?.close();
});

// Puts `text` into the capture area (in the form and mode given) and waits until the page has run on it.
// Typing thousands of lines through the editor takes the browser minutes, so `paste` sets
// the whole text at once and sends the input event that a paste sends.
async function enter(text, { form = 'bits', mode = 'decode', paste = false } = {}) {
  await page.selectOption('#form', form);
  await page.selectOption('#mode', mode);
  const runs = await page.evaluate(() => Number(document.body.dataset.runs ?? 0));
  if (paste) {
    await page.$eval('#capture', (area, value) => {
      area.value = value;
      area.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'insertFromPaste' }));
    }, text);
  } else {
    await page.fill('#capture', text);
  }
  await page.waitForFunction((before) => Number(document.body.dataset.runs ?? 0) > before, runs);
}

// Runs `step` of the line codes on `lines` lines of `count` times `digit` in hex. The text is
// made in the page itself, as a text of many megabytes takes long through the driver, and
// the capture area is hidden meanwhile and sends no input event: laying out such a text
// takes the browser seconds, and decoding it is not what is tested.
async function lineStepOn(step, digit, count, lines) {
  await page.selectOption('#form', 'hex');
  await page.$eval('#capture', (area, [made, times, many]) => {
    area.hidden = true;
    area.value = Array.from({ length: many }, () => made.repeat(times)).join('\n');
  }, [digit, count, lines]);
  try {
    await page.click(`[data-step="${step}"]`);
  } finally {
    await page.$eval('#capture', (area) => { area.value = ''; area.hidden = false; });
  }
}

const textOf = (selector) => page.textContent(selector);

describe('decoding', () => {
  test('the example capture shows its fields, verdict, payload and framecodec d output', async () => {
    const capture = example('capture.bits');
    const printed = program('framecodec', 'd', capture);
    const expected = expectedDecode(printed);
    await enter(capture);
    assert.equal(await textOf('#output'), printed);
    assert.equal(await textOf('#verdict'), expected.verdict);
    assert.equal(expected.verdict, 'ok');
    assert.equal(await textOf('#payload'), expected.payload);
    const bytes = frameBytes(printed);
    const fields = await page.$$eval('#fields .field', (items) => items.map((item) => ({
      name: item.querySelector('.field-name').textContent,
      hex: item.querySelector('.field-hex').textContent.replaceAll(' ', ''),
    })));
    assert.deepEqual(fields.map((f) => f.name),
      ['lead-in', 'preamble', 'sync word', 'length byte', 'payload', 'check sequence']);
    assert.deepEqual(fields.slice(1).map((f) => f.hex), [
      hex(bytes.slice(0, 4)), hex(bytes.slice(4, 8)), hex(bytes.slice(8, 9)), expected.payload,
      hex(bytes.slice(-2))]);
    // Received and computed are over the scrambled bytes as received, not the printed fresh one.
    assert.match(await textOf('#check-received'), /^[0-9a-f]{4}$/);
    assert.equal(await textOf('#check-computed'), await textOf('#check-received'));
    // The picture of docs/workbench.md: the page from its top to the end of the frame view.
    await page.$eval('#capture', (area) => { area.blur(); area.scrollLeft = 0; area.setSelectionRange(0, 0); });
    const frame = await page.locator('#frame-section').boundingBox();
    await page.screenshot({ path: path.join(shotDir, 'workbench.png'),
      clip: { x: 0, y: 0, width: 1100, height: Math.ceil(frame.y + frame.height + 12) }, fullPage: true });
    await page.screenshot({ path: path.join(shotDir, 'workbench-full.png'), fullPage: true });
    await page.setViewportSize({ width: 390, height: 844 });
    await page.screenshot({ path: path.join(shotDir, 'workbench-phone.png'), fullPage: true });
    await page.setViewportSize({ width: 1100, height: 900 });
  });

  test('a capture with one bit flipped shows BAD, as framecodec does', async () => {
    const capture = example('capture.bits');
    for (const index of [80, capture.length - 20]) {
      const flipped = flip(capture, index);
      const printed = program('framecodec', 'd', flipped);
      assert.equal(expectedDecode(printed).verdict, 'BAD');
      await enter(flipped);
      assert.equal(await textOf('#verdict'), 'BAD', `bit ${index}`);
      assert.notEqual(await textOf('#check-computed'), await textOf('#check-received'), `bit ${index}`);
      assert.equal(await textOf('#output'), printed, `bit ${index}`);
    }
  });

  test('hex and bit rows decode as the bits they stand for', async () => {
    const capture = example('capture.bits');
    const padded = capture + '0'.repeat((4 - (capture.length % 4)) % 4);
    const digits = padded.match(/.{4}/g).map((nibble) => parseInt(nibble, 2).toString(16)).join('');
    const cases = [
      { form: 'hex', record: digits.toUpperCase(), bits: padded },
      { form: 'hex', record: '0x' + digits.replace(/(.{8})/g, '$1 '), bits: padded },
      { form: 'rows', record: `{${capture.length}}${digits}`, bits: capture },
    ];
    for (const { form, record, bits } of cases) {
      await enter(record, { form });
      assert.equal(await textOf('#output'), program('framecodec', 'd', bits), `${form} ${record}`);
    }
  });
});

describe('encoding', () => {
  test('a plain frame gives exactly what framecodec e prints, final newline included', async () => {
    const frame = example('frame.bits');
    await enter(frame, { mode: 'encode' });
    const sent = program('framecodec', 'e', frame);
    assert.equal(await textOf('#output'), sent);
    // The check sequence written is the one that decoding the sent bits finds as received.
    const back = program('framecodec', 'd', sent.slice(0, -2));
    await enter(sent.slice(0, -2));
    const received = await textOf('#check-received');
    assert.equal(expectedDecode(back).verdict, 'ok');
    await enter(frame, { mode: 'encode' });
    assert.equal(await textOf('#check-computed'), received);
  });

  test('the build form gives what framecodec e prints for the frame around the body', async () => {
    const frame = example('frame.bits');
    const bytes = frameBytes(frame);
    await page.fill('#build-body', hex(bytes.slice(8, -2)));
    await page.click('#build-form button[type="submit"]');
    assert.equal(await textOf('#build-output'), program('framecodec', 'e', frame));
    await page.fill('#build-body', '0b 01 a0 1');
    await page.click('#build-form button[type="submit"]');
    assert.match(await textOf('#build-message'), /odd number of hex digits/);
    assert.equal(await textOf('#build-output'), '');
  });
});

describe('many captures', () => {
  test('five captures give five rows, and a click shows that capture', async () => {
    const capture = example('capture.bits');
    const lines = [capture, flip(capture, 100), '0' + capture, '0000' + flip(capture, 150), '10' + capture];
    await enter(lines.join('\n') + '\n');
    assert.equal(await page.locator('#records tr').count(), 5);
    assert.equal(await page.locator('#records tbody tr').count(), 5);
    const verdicts = await page.$$eval('#records tr td.c4', (cells) => cells.map((cell) => cell.lastChild.textContent));
    const printed = lines.map((line) => program('framecodec', 'd', line));
    assert.deepEqual(verdicts, printed.map((text) => expectedDecode(text).verdict));
    const payloads = await page.$$eval('#records tr td.c3', (cells) => cells.map((cell) => cell.lastChild.textContent));
    assert.deepEqual(payloads, printed.map((text) => expectedDecode(text).payload));
    await page.screenshot({ path: path.join(shotDir, 'workbench-records.png'), fullPage: true });
    for (const index of [3, 1]) {
      await page.click(`#records tr:nth-child(${index + 1})`);
      assert.equal(await textOf('#output'), printed[index]);
      assert.equal(await textOf('#verdict'), expectedDecode(printed[index]).verdict);
    }
  });


  test('thousands of captures draw the first thousand rows and say so', async (t) => {
    const capture = example('capture.bits');
    const lines = Array.from({ length: 5000 }, (_, i) => (i % 7 === 3 ? flip(capture, 120) : capture));
    const started = Date.now();
    await enter(lines.join('\r\n'), { paste: true });
    const seconds = (Date.now() - started) / 1000;
    assert.equal(await page.locator('#records tr').count(), 1000);
    assert.match(await textOf('#records-note'), /first 1000 of 5000/);
    assert.equal(await page.textContent('#records tr:nth-child(4) td.c4'), 'verdict BAD');
    t.diagnostic(`5000 captures shown in ${seconds.toFixed(2)} s`);
  });
});

describe('finding every frame', () => {
  // The bits to send of the example frame, from its preamble on, and captures as a receiver
  // writes them: trailing bits, a lost preamble bit, repeats, a BAD repeat, bits grouped by
  // byte, a capture without a frame and one that ends inside its frame.
  const sent = program('framecodec', 'e', example('frame.bits')).trimEnd();
  const frame = sent.slice(sent.indexOf(SYNC_PATTERN) - 32);
  const captures = [
    frame + '0000000',
    frame.slice(1),
    frame + '0000' + flip(frame, 120) + '01' + frame,
    '0101 1100',
    frame.replace(/(.{8})(?=.)/g, '$1 '),
    '1101' + frame.slice(0, -40),
  ];
  const rows = () => page.$$eval('#frames tr', (trs) => trs.map((tr) => [...tr.cells].map((cell) => cell.lastChild.textContent)));

  test('one row per frame with its line, offset, bytes, payload and verdict, as radioframe scan finds them', async () => {
    const input = captures.join('\n') + '\n\n';
    const expected = scan(input);
    assert.deepEqual(expected.map((found) => found.line), [1, 2, 3, 3, 3, 5, 6], 'radioframe scan');
    await enter(input, { mode: 'scan' });
    assert.deepEqual(await rows(), expected.map(rowOf));
    assert.equal(await page.locator('#frames tbody tr').count(), expected.length);
    assert.equal(await page.isVisible('#records'), false);
    assert.equal(await textOf('#message'), scanSummary(input));
    assert.equal(await textOf('#message'), '7 frames in 6 captures: 5 ok, 1 BAD, 1 truncated; 1 without a frame.');
    await page.screenshot({ path: path.join(shotDir, 'workbench-frames.png'), fullPage: true });
  });

  test('a click shows that frame: its fields, verdict and what framecodec d prints for its bits', async () => {
    const input = captures.join('\n');
    const expected = scan(input);
    await enter(input, { mode: 'scan' });
    for (const index of [3, 6, 0]) {
      const found = expected[index];
      await page.click(`#frames tr:nth-child(${index + 1})`);
      assert.equal(await page.getAttribute(`#frames tr:nth-child(${index + 1})`, 'aria-current'), 'true');
      assert.equal(await textOf('#verdict'), rowOf(found)[4], `frame ${index}`);
      assert.equal(await textOf('#payload'), found.payload, `frame ${index}`);
      const fields = await page.$$eval('#fields .field-hex', (items) => items.map((item) => item.textContent));
      const bits = captures[found.line - 1].replaceAll(' ', '');
      if (found.truncated) {
        assert.equal(await textOf('#output'), '', `frame ${index}`);
        assert.match(fields.at(-1), /not received/, `frame ${index}`);
        continue;
      }
      assert.equal(fields.join('').replaceAll(' ', ''), found.frame, `frame ${index}`);
      assert.equal(await textOf('#check-received'), found.check_received, `frame ${index}`);
      assert.equal(await textOf('#check-computed'), found.check_computed, `frame ${index}`);
      const body = bits.slice(found.offset + 32, found.offset + 8 * (found.bytes - 4));
      assert.equal(await textOf('#output'), program('framecodec', 'd', '10'.repeat(16) + SYNC_PATTERN + body),
        `frame ${index}`);
    }
  });

  test('the preamble and sync settings find what radioframe scan finds with them', async () => {
    // Two sync bits wrong in a repeat; the lost bit leaves 31 preamble bits.
    const input = [frame.slice(1), frame + '00' + flip(flip(frame, 33), 40)].join('\n');
    const settings = [['32', '0'], ['0', '2'], ['8', '1']];
    // Each value as typed or stepped: an input event, the field keeping its focus.
    const choose = async (preamble, errors) => {
      const runs = await page.evaluate(() => Number(document.body.dataset.runs));
      for (const [id, value] of [['#preamble-bits', preamble], ['#sync-errors', errors]]) {
        await page.focus(id);
        await page.$eval(id, (field, typed) => {
          field.value = typed;
          field.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'insertText' }));
        }, value);
      }
      await page.waitForFunction((before) => Number(document.body.dataset.runs) > before, runs);
    };
    await enter(input, { mode: 'scan' });
    for (const [preamble, errors] of settings) {
      await choose(preamble, errors);
      const expected = scan(input, ['--preamble-bits', preamble, '--sync-errors', errors]);
      assert.deepEqual(await rows(), expected.map(rowOf), `P ${preamble} K ${errors}`);
    }
    await choose('8', '0');
  });

  test('a frame cut just after its sync word shows no field past it as received', async () => {
    const cut = frame.slice(0, 64);
    const [found] = scan(cut + '\n');
    assert.equal(found.truncated, true, 'radioframe scan');
    assert.equal(found.length_byte, null, 'radioframe scan');
    await enter(cut, { mode: 'scan' });
    await page.click('#frames tr:nth-child(1)');
    const fields = await page.$$eval('#fields .field', (items) => items.map((item) =>
      [item.querySelector('.field-name').textContent, item.querySelector('.field-range').textContent,
        item.querySelector('.field-hex').textContent]));
    assert.deepEqual(fields, [
      ['preamble', 'bytes 0–3', 'aa aa aa aa'],
      ['sync word', 'bytes 4–7', 'e9 ca e9 ca'],
      ['length byte', 'byte 8', '… not received'],
      ['payload and check sequence', 'from byte 9 · not received', '… not received'],
    ]);
  });

  test('a capture that is no bit text is named with its column, and the other captures are scanned', async () => {
    await enter([frame, '0110x1', 'zz'].join('\n'), { mode: 'scan' });
    assert.match(await textOf('#message'), /^1 frame in 3 captures: .*\. 2 not read; line 2: column 5: not a bit 'x'\.$/);
    assert.equal(await page.locator('#frames tr').count(), 1);
    await enter('0101', { mode: 'scan' });
    assert.equal(await page.locator('#frames tr').count(), 0);
    assert.equal(await textOf('#frame-line'), 'No frame found.');
    assert.equal(await textOf('#output'), '');
  });

  test('a vertical tab or form feed inside a capture carries no bit, as radioframe scan --stream reads bit text', async () => {
    const spaced = frame.slice(0, 24) + '\v \f' + frame.slice(24);
    assert.equal(scan(spaced + '\n', ['--stream']).length, 1, 'radioframe scan --stream');
    await enter(spaced, { mode: 'scan' });
    assert.equal(await page.locator('#frames tbody tr').count(), 1);
    assert.match(await textOf('#message'), /^1 frame in 1 capture: 1 ok/);
  });
});

describe("rtl_433's output", () => {
  const sent = program('framecodec', 'e', example('frame.bits')).trimEnd();
  const frame = sent.slice(sent.indexOf(SYNC_PATTERN) - 32);
  // Bits as an rtl_433 row {N}HEX, the last digit filled with zeros.
  const row = (bits) => `{${bits.length}}` + (bits + '000').match(/.{4}/g).map((nibble) => parseInt(nibble, 2).toString(16)).join('');
  // What rtl_433 prints when its flex decoder gets the rows, standard error first, as a terminal shows it.
  const rtl433 = (args, rows) => {
    // Options apply in order: a verbosity after -X would not reach the decoder.
    const run = spawnSync('rtl_433', [...args, '-R', '0', '-X', 'n=rf,m=FSK_PCM,s=100,l=100,r=2000', '-y', rows],
      { encoding: 'latin1' });
    assert.equal(run.status, 0, `rtl_433: ${run.stderr}`);
    return run.stderr + run.stdout;
  };
  const rows = [frame + '0000000', frame + '0000' + frame, flip(frame, 120)].map(row);
  const output = rows.map((bitRow) => rtl433(['-F', 'json'], bitRow)).join('') + rtl433(['-vv'], rows[0] + '/{8}aa');

  test('its JSON lines, codes lines and bit-buffer rows give the frames radioframe scan --from rtl433 finds', async () => {
    const expected = scan(output, ['--from', 'rtl433']);
    // The JSON lines' rows hold 1, 2 and 1 frames; the text output holds the first row once
    // as codes, and the echoes of its bit buffer add none.
    assert.equal(expected.length, 1 + 2 + 1 + 1, 'radioframe scan');
    await enter(output, { form: 'rtl433', mode: 'scan', paste: true });
    const shown = await page.$$eval('#frames tr', (trs) => trs.map((tr) => [...tr.cells].map((cell) => cell.lastChild.textContent)));
    assert.deepEqual(shown, expected.map(rowOf));
    assert.equal(await textOf('#message'), scanSummary(output, ['--from', 'rtl433']));
  });

  test('pasted with the input left at bits, it gets the hint that radioframe gives', async () => {
    const json = rtl433(['-F', 'json'], rows[0]).split('\n').find((line) => line.startsWith('{'));
    const cli = spawnSync(path.join(binDir, 'radioframe'), ['scan'], { input: json + '\n', encoding: 'latin1' });
    assert.match(cli.stderr, /^radioframe: -:1:1: not a bit '\{' \(this reads as rtl_433's output: try --from rtl433\)\n$/);
    await enter(json, { form: 'bits', mode: 'scan', paste: true });
    assert.match(await textOf('#message'),
      /line 1: column 1: not a bit '\{' \(this reads as rtl_433's output: choose “rtl_433's output” as the input\)\.$/);
    await enter(json, { form: 'bits', mode: 'decode', paste: true });
    assert.match(await textOf('#message'),
      /^line 1: no sync pattern .*; framecodec prints nothing \(this reads as rtl_433's output: choose “rtl_433's output” as the input\)\.$/);
    // Bit text with other characters among its bits reads as 0 bits, and gets the hint of hex.
    await enter(frame + 'a5', { form: 'bits', mode: 'decode' });
    assert.match(await textOf('#message'), /^Line 1 holds characters other than 0 and 1, .* \(this reads as hex: choose “hex” as the input\)\.$/);
  });

  test('in decode mode each row is a capture, named by its line and row, as framecodec d reads its bits', async () => {
    const json = rtl433(['-F', 'json'], rows[2]).split('\n').filter((line) => line.startsWith('{')).join('\n');
    await enter('time : 12:00\n' + json + '\ncodes : ' + rows[0] + ', {8}aa\n', { form: 'rtl433', paste: true });
    const cells = await page.$$eval('#records tr td.c0', (tds) => tds.map((td) => td.lastChild.textContent));
    assert.deepEqual(cells, ['2:1', '3:1', '3:2']);
    await page.click('#records tr:nth-child(2)');
    assert.equal(await textOf('#output'), program('framecodec', 'd', frame + '0000000'));
    await page.click('#records tr:nth-child(1)');
    assert.equal(await textOf('#output'), program('framecodec', 'd', flip(frame, 120)));
    assert.equal(await textOf('#verdict'), 'BAD');
    assert.match(await textOf('#message'), /line 3:2: /);
  });

  test('a line with no rows is skipped, a broken row is named by its line, row and column', async () => {
    await enter('model : rf\n[00] {16} aa aa : 10101010 10101011\n', { form: 'rtl433', mode: 'scan' });
    assert.match(await textOf('#message'), /line 2:1: column \d+: the bits after ':' are not the row's bits\./);
    await enter('time : 12:00\n\n_ _ _\n', { form: 'rtl433' });
    assert.match(await textOf('#message'), /No line holds a row of rtl_433's output/);
  });
});

describe('copying', () => {
  test('the copy button puts the output on the clipboard', async () => {
    await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: base });
    const capture = example('capture.bits');
    await enter(capture);
    await page.click('[data-copy="output"]');
    await page.waitForFunction(() => document.querySelector('[data-copy="output"]').textContent === 'Copied');
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), program('framecodec', 'd', capture));
  });
});

describe('line codes', () => {
  test('each step on the input prints what stuffcodec or chipcodec prints', async () => {
    const bits = example('frame.bits');
    await enter(bits);
    const steps = [
      ['0', 'stuffcodec', 'e'], ['1', 'stuffcodec', 'd'], ['2', 'chipcodec', 'd'], ['3', 'chipcodec', 'e'],
    ];
    for (const [step, name, mode] of steps) {
      await page.click(`[data-step="${step}"]`);
      assert.equal(await textOf('#line-output'), program(name, mode, bits), `${name} ${mode}`);
    }
  });

  test('the bytes a program copies are shown as it wrote them: UTF-8 as text, other bytes as \\xNN', async () => {
    // Stuffing puts a bit between the two bytes of the é; unstuffing keeps them together.
    const record = '11111\u00e91111x1';
    await enter(record);
    const cases = [['0', 'e', /\\xc30\\xa9/, /\\xNN/], ['1', 'd', /\u00e9/, /^$/]];
    for (const [step, mode, shows, note] of cases) {
      await page.click(`[data-step="${step}"]`);
      const shown = await textOf('#line-output');
      assert.match(shown, shows, `stuffcodec ${mode}`);
      assert.ok(!shown.includes('\ufffd'), `stuffcodec ${mode}`);
      // Read back byte for byte, what the page shows is what the program wrote.
      const bytes = Buffer.concat(shown.split(/(\\x[0-9a-f]{2})/).map((part) => (/^\\x/.test(part)
        ? Buffer.from([parseInt(part.slice(2), 16)]) : Buffer.from(part, 'utf8'))));
      assert.deepEqual(bytes, programBytes('stuffcodec', mode, record), `stuffcodec ${mode}`);
      assert.match(await textOf('#line-message'), note, `stuffcodec ${mode}`);
    }
  });

  test('the chips of the example collapse, unstuff and decode into the example frame', async () => {
    const chips = example('capture.chips');
    await enter(chips);
    await page.click('[data-step="3"]');
    const collapsed = program('chipcodec', 'e', chips);
    assert.equal(await textOf('#line-output'), collapsed);
    await page.click('#line-use');
    await page.click('[data-step="1"]');
    const unstuffed = program('stuffcodec', 'd', collapsed);
    assert.equal(await textOf('#line-output'), unstuffed);
    const runs = await page.evaluate(() => Number(document.body.dataset.runs));
    await page.click('#line-use');
    await page.waitForFunction((before) => Number(document.body.dataset.runs) > before, runs);
    assert.equal(await textOf('#output'), program('framecodec', 'd', unstuffed));
    assert.equal(await textOf('#verdict'), 'ok');
  });
});

describe('what a browser text cannot hold', () => {
  // Chromium holds at most 2^29 - 24 characters in one string. A one bit expands to two
  // chips, so 2^26 digits f (2^28 bits) expand to 2^29 characters, and 2^25 digits to half that.
  test('one result longer than a text says so instead of showing nothing', async () => {
    await lineStepOn(2, 'f', 2 ** 26, 1);
    assert.match(await textOf('#line-message'),
      /^Line 1: the result is 536,870,912 characters, more than the browser holds in one text; chipcodec d prints it in full/);
    assert.equal(await page.getAttribute('#line-message', 'class'), 'error');
    assert.equal(await textOf('#line-output'), '');
  });

  test('results that fit one by one but not together say so instead of throwing', async () => {
    await lineStepOn(2, 'f', 2 ** 25, 2);
    assert.match(await textOf('#line-message'),
      /^The results of the 2 lines are 536,870,913 characters, more than the browser holds in one text together/);
    assert.equal(await textOf('#line-output'), '');
    const bits = example('frame.bits');
    await enter(bits);
    await page.click('[data-step="2"]');
    assert.equal(await textOf('#line-output'), program('chipcodec', 'd', bits));
  });
});

describe('offline', () => {
  test('the page opens from file:// and decodes there too', async () => {
    const local = await browser.newPage();
    try {
      await local.goto('file://' + path.join(pageDir, 'index.html'));
      await local.waitForSelector('body[data-ready="true"]');
      await local.click('#example');
      const printed = program('framecodec', 'd', example('capture.bits'));
      assert.equal(await local.textContent('#output'), printed);
    } finally {
      await local.close();
    }
  });
});

// What `radioframe ARGS` prints for `input`: { status, stdout, stderr }.
function radioframe(args, input = '') {
  return spawnSync(path.join(binDir, 'radioframe'), args, { input, encoding: 'latin1' });
}

// Puts `text` in the format field, as typed, and waits until the page has run under it.
async function chooseFormat(text) {
  const runs = await page.evaluate(() => Number(document.body.dataset.runs ?? 0));
  await page.fill('#format', text);
  await page.waitForFunction((before) => Number(document.body.dataset.runs ?? 0) > before, runs);
}

const fieldsShown = () => page.$$eval('#fields .field', (items) => items.map((item) =>
  [item.querySelector('.field-name').textContent, item.querySelector('.field-range').textContent,
    item.querySelector('.field-hex').textContent]));

describe('frame formats', () => {
  // Frames of the CC1101's format as radioframe build makes them, one with a bit flipped.
  const bodies = ['0b01a0111234566543210203', '0401020304', '0401020305', '0701020304050607'];
  const built = radioframe(['build', '--format', 'cc1101', ...bodies]).stdout.trimEnd().split('\n');
  const captures = [built[0] + '0000', '0110' + built[1] + built[2], flip(built[3], 80), '0101'];
  const input = captures.join('\n');
  const FIXED = 'preamble={16}aaaa,sync={16}2dd4,length=fixed:4,whitening=none,check=CRC-8/SMBUS,scrambler=none';

  test('the named formats are the library\'s, and a choice changes what scan finds as --format does', async () => {
    const listed = radioframe(['formats']).stdout.trimEnd().split('\n').map((line) => line.split(/ +/)[0]);
    const names = await page.$$eval('#format-name option', (options) => options.map((option) => option.value));
    assert.deepEqual(names, [...listed, '']);
    // The scan settings as radioframe scan has them by default; an earlier test left others.
    await page.$eval('#preamble-bits', (field) => { field.value = '0'; });
    await page.$eval('#sync-errors', (field) => { field.value = '0'; });
    try {
      await enter(input, { mode: 'scan' });
      for (const format of ['cc1101', 'default', 'cc1101-16', 'cc1101,check=CRC-16/ARC']) {
        await chooseFormat(format);
        const expected = scan(input + '\n', ['--format', format]);
        assert.deepEqual(await page.$$eval('#frames tr', (trs) => trs.map((tr) =>
          [...tr.cells].map((cell) => cell.lastChild.textContent))), expected.map(rowOf), format);
        assert.equal(await textOf('#message'), scanSummary(input + '\n', ['--format', format]), format);
        assert.equal(await textOf('#format-message'), 'reads as ' + radioframe(['formats', format]).stdout.trimEnd());
      }
      // Of the four frames under cc1101 the one with a bit flipped is BAD.
      assert.deepEqual(scan(input + '\n', ['--format', 'cc1101']).map(rowOf).map((row) => row[4]),
        ['ok', 'ok', 'ok', 'BAD']);
      // The list puts a name in the field.
      await page.selectOption('#format-name', 'sx1231');
      assert.equal(await page.inputValue('#format'), 'sx1231');
    } finally {
      await chooseFormat('default');
    }
  });

  test('decode mode under another format shows each capture\'s first frame as radioframe inspect --format does', async () => {
    // inspect hands a record to the scanner as it is: a character behind the frame is no error.
    const input = [...captures, built[1] + 'x'].join('\n');
    const inspected = radioframe(['inspect', '--json', '--format', 'cc1101'], input + '\n').stdout
      .trimEnd().split('\n').map((line) => JSON.parse(line));
    try {
      await chooseFormat('cc1101');
      await enter(input);
      const rows = await page.$$eval('#records tr', (trs) => trs.map((tr) => [...tr.cells].map((cell) => cell.lastChild.textContent)));
      assert.deepEqual(rows.map((row) => row.slice(0, 3).concat(row.slice(4))), inspected.map((shown) =>
        shown.error ? [String(shown.line), '–', '–', '–'] : [String(shown.line), String(shown.preamble_at), String(shown.bytes),
          shown.valid ? 'ok' : 'BAD']));
      assert.equal(inspected[4].valid, true, 'radioframe inspect');
      assert.deepEqual([0, 1, 2, 4].map((index) => rows[index][3]), [0, 1, 2, 4].map((index) => inspected[index].payload));
      assert.match(rows[3][3], /no sync word/);
      for (const index of [2, 1]) {
        await page.click(`#records tr:nth-child(${index + 1})`);
        const shown = inspected[index];
        assert.equal(await textOf('#check-received'), shown.check_received, `capture ${index}`);
        assert.equal(await textOf('#check-computed'), shown.check_computed, `capture ${index}`);
        assert.equal(await textOf('#verdict'), shown.valid ? 'ok' : 'BAD', `capture ${index}`);
        const hexes = (await fieldsShown()).filter(([name]) => ['length byte', 'payload', 'check sequence'].includes(name));
        assert.equal(hexes.map((field) => field[2]).join('').replaceAll(' ', ''), shown.frame, `capture ${index}`);
      }
      // encode is framecodec e's own step, and keeps the default format.
      await enter(input, { mode: 'encode' });
      assert.match(await textOf('#message'), /^encode is framecodec e’s step and keeps its frame, the default format/);
      assert.equal(await textOf('#output'), '');
    } finally {
      await chooseFormat('default');
    }
  });

  test('the field diagram labels and sizes each field by the format', async () => {
    const cases = [
      { format: 'cc1101', body: '0548656c6c6f', fields: [
        ['preamble', '32 bits · not checked', 'aa aa aa aa'],
        ['sync word', '32 bits', 'd3 91 d3 91'],
        ['length byte', 'byte 0 · counts the payload', '05'],
        ['payload', 'bytes 1–5', '48 65 6c 6c 6f'],
        ['check sequence', 'bytes 6–7 · 16 bits, CRC-16/CMS, high byte first', 'af 1b'],
        ['whitening', 'pn9', 'over every byte behind the sync word']] },
      { format: FIXED, body: '01020304', fields: [
        ['preamble', '16 bits · not checked', 'aa aa'],
        ['sync word', '16 bits', '2d d4'],
        ['payload', 'bytes 0–3 · fixed: 4 bytes', '01 02 03 04'],
        ['check sequence', 'byte 4 · 8 bits, CRC-8/SMBUS, high byte first', 'e3']] },
      { format: 'cc1101,check=CRC-32,check-order=low-first', body: '0401020304', fields: [
        ['preamble', '32 bits · not checked', 'aa aa aa aa'],
        ['sync word', '32 bits', 'd3 91 d3 91'],
        ['length byte', 'byte 0 · counts the payload', '04'],
        ['payload', 'bytes 1–4', '01 02 03 04'],
        ['check sequence', 'bytes 5–8 · 32 bits, CRC-32/ISO-HDLC, low byte first', '0c 75 da a4'],
        ['whitening', 'pn9', 'over every byte behind the sync word']] },
      { format: 'sx1231,check=none,length=byte+check,scrambler=chain', body: '0301a0ff', fields: [
        ['preamble', '24 bits · not checked', 'aa aa aa'],
        ['sync word', '16 bits', '2d d4'],
        ['length byte', 'byte 0 · counts the payload and the check sequence', '03'],
        ['payload', 'bytes 1–3', '01 a0 ff'],
        ['check sequence', 'none in this format', '–'],
        ['whitening', 'pn9-ccitt', 'over every byte behind the sync word'],
        ['scrambler', 'chain', 'over the payload']] },
      { format: 'cc1101,scrambler=none,length-at=1,check-from=1,check-over=air', body: '7f0401020304', fields: [
        ['preamble', '32 bits · not checked', 'aa aa aa aa'],
        ['sync word', '32 bits', 'd3 91 d3 91'],
        ['header', 'byte 0 · in front of the length byte', '7f'],
        ['length byte', 'byte 1 · counts the payload', '04'],
        ['payload', 'bytes 2–5', '01 02 03 04'],
        ['check sequence', 'bytes 6–7 · 16 bits, CRC-16/CMS, high byte first, over bytes 1 on, over the whitened bytes', '54 77'],
        ['whitening', 'pn9', 'over every byte behind the sync word']] },
    ];
    try {
      for (const { format, body, fields } of cases) {
        const frame = radioframe(['build', '--format', format, body]).stdout.trimEnd();
        const [shown] = radioframe(['inspect', '--json', '--format', format], frame + '\n').stdout
          .trimEnd().split('\n').map((line) => JSON.parse(line));
        assert.equal(shown.valid, true, format);
        await chooseFormat(format);
        await enter(frame);
        assert.deepEqual(await fieldsShown(), fields, format);
        assert.equal(await textOf('#check-received'), shown.check_received ?? '–', format);
        assert.equal(await textOf('#check-computed'), shown.check_computed ?? '–', format);
        assert.equal(fields.filter(([name]) => ['header', 'length byte', 'payload', 'check sequence'].includes(name))
          .map((field) => field[2]).join('').replaceAll(' ', '').replace('–', ''), shown.frame, format);
      }
    } finally {
      await chooseFormat('default');
    }
  });

  test('the build form builds under the format as radioframe build --format does', async () => {
    const cases = [['cc1101', '0548656c6c6f'], [FIXED, '01020304'], ['default', '0b01a0111234566543210203'],
      ['default,preamble={8}aa', '0401020304']];
    try {
      for (const [format, body] of cases) {
        await chooseFormat(format);
        await page.fill('#build-body', body);
        await page.click('#build-form button[type="submit"]');
        const cli = radioframe(['build', '--format', format, body]);
        assert.equal(cli.status, 0, format);
        assert.equal(await textOf('#build-output'), format === 'default' ? cli.stdout : cli.stdout.trimEnd(), format);
      }
      await chooseFormat(FIXED);
      await page.fill('#build-body', '010203');
      await page.click('#build-form button[type="submit"]');
      assert.match(radioframe(['build', '--format', FIXED, '010203']).stderr, /hold 4 bytes behind the sync word, not 3/);
      assert.equal(await textOf('#build-message'),
        'The body does not parse: the format\'s frames hold 4 bytes behind the sync word, not 3.');
      assert.equal(await textOf('#build-output'), '');
    } finally {
      await chooseFormat('default');
    }
  });

  test('format text that does not read gets the library\'s message, and nothing runs under it', async () => {
    const capture = example('capture.bits');
    try {
      for (const text of ['sync={7}7f', 'colour=red', 'check=CRC-16/CMZ', 'cc1101,sync={8}d391', 'x']) {
        const cli = radioframe(['build', '--format', text, '00']);
        assert.equal(cli.status, 2, text);
        const why = cli.stderr.split('\n')[0].replace(/^radioframe: --format: /, '');
        await enter(capture);
        await chooseFormat(text);
        assert.equal(await textOf('#format-message'), why, text);
        assert.equal(await page.getAttribute('#format-message', 'class'), 'error', text);
        assert.equal(await textOf('#message'), 'The format does not read: ' + why + '.', text);
        assert.equal(await textOf('#output'), '', text);
      }
      assert.match(await textOf('#format-message'), /^unknown format 'x': a name \(default, cc1101/);
    } finally {
      await chooseFormat('default');
    }
    assert.equal(await textOf('#output'), program('framecodec', 'd', capture));
  });
});

describe('finding the format', () => {
  const guessOf = (input) => radioframe(['guess'], input);
  async function findFormat() {
    const before = await page.evaluate(() => Number(document.body.dataset.guesses ?? 0));
    await page.click('#guess');
    await page.waitForFunction((count) => Number(document.body.dataset.guesses ?? 0) > count, before);
  }
  const listed = (selector) => page.$$eval(selector + ' li', (items) => items.map((item) =>
    item.querySelector('code')?.textContent ?? item.textContent));

  test('on cc1101 frames it gives radioframe guess\'s first line and report, and applies the format', async () => {
    const bodies = ['0b01a0111234566543210203', '0401020304', '0401020305', '0701020304050607'];
    const frames = radioframe(['build', '--format', 'cc1101', ...bodies]).stdout;
    const cli = guessOf(frames);
    assert.equal(cli.status, 0);
    const [first, ...report] = cli.stdout.trimEnd().split('\n');
    assert.equal(first, radioframe(['formats', 'cc1101']).stdout.trimEnd());
    try {
      await enter(frames.replace(/\n$/, ''), { mode: 'scan' });
      assert.equal(await page.locator('#frames tr').count(), 0);
      await findFormat();
      assert.equal(await textOf('#guess-format'), first);
      const rows = await page.$$eval('#guess-report div', (divs) => divs.map((div) =>
        div.querySelector('dt').textContent + ' ' + div.querySelector('dd').textContent));
      assert.deepEqual(rows, report.map((line) => line.replace(/ {2,}/, ' ')));
      assert.equal(await textOf('#guess-message'), 'One format explains every capture.');
      assert.deepEqual(await listed('#guess-open'), []);
      const runs = await page.evaluate(() => Number(document.body.dataset.runs));
      await page.click('#guess-apply');
      await page.waitForFunction((before) => Number(document.body.dataset.runs) > before, runs);
      assert.equal(await page.inputValue('#format'), first);
      assert.deepEqual(await page.$$eval('#frames tr', (trs) => trs.map((tr) => tr.cells[4].lastChild.textContent)),
        ['ok', 'ok', 'ok', 'ok']);
      // The picture of docs/workbench.md: the format found, and the first frame under it.
      const frameBox = await page.locator('#frame-section').boundingBox();
      await page.screenshot({ path: path.join(shotDir, 'workbench-format.png'),
        clip: { x: 0, y: 0, width: 1100, height: Math.ceil(frameBox.y + frameBox.height + 12) }, fullPage: true });
    } finally {
      await chooseFormat('default');
    }
  });

  test('captures that leave parts open list the other formats and what would settle them', async () => {
    const frames = radioframe(['build', '--format', 'cc1101', '0401020304', '0401020305']).stdout;
    const cli = guessOf(frames).stdout.trimEnd().split('\n');
    const others = cli.filter((line) => line.startsWith('  ')).map((line) => line.trim());
    const open = cli.filter((line) => /^(not settled|unexplained): /.test(line));
    assert.ok(others.length > 1 && open.length > 0, 'radioframe guess');
    try {
      await enter(frames.replace(/\n$/, ''));
      await findFormat();
      assert.equal(await textOf('#guess-format'), cli[0]);
      assert.deepEqual(await listed('#guess-alternatives'), others);
      assert.deepEqual(await listed('#guess-open'), open.map((line) => line));
      assert.match(await textOf('#guess-message'), /leave some of it open/);
      // The button beside an alternative puts that one in the field.
      await page.click('#guess-alternatives li:nth-child(2) button');
      assert.equal(await page.inputValue('#format'), others[1]);
      assert.equal(await page.getAttribute('#format-message', 'class'), '');
    } finally {
      await chooseFormat('default');
    }
  });

  test('a single frame, and no captures, get the reason', async () => {
    const frame = radioframe(['build', '--format', 'cc1101', '0401020304']).stdout.trimEnd();
    const cases = [[frame, /single frame/], ['', /no captures/], ['0101\n1100', /no sync word/]];
    for (const [text, reason] of cases) {
      await enter(text);
      assert.match(guessOf(text + '\n').stderr, reason, 'radioframe guess');
      await findFormat();
      assert.match(await textOf('#guess-message'), reason);
      assert.equal(await page.isVisible('#guess-found'), false);
    }
  });
});

describe('bad input', () => {
  test('empty, unparsable and frameless input each get a message', async () => {
    const cases = [
      { name: 'empty', text: '', form: 'bits', message: /empty/ },
      { name: 'blank lines', text: '\n\n', form: 'bits', message: /empty/ },
      { name: 'not hex', text: 'aa zz', form: 'hex', message: /not a hex digit/ },
      { name: 'row without count', text: 'aaaa', form: 'rows', message: /bit row/ },
      { name: 'row too short', text: '{64}aaaa', form: 'rows', message: /fewer hex digits/ },
      { name: 'no sync pattern', text: '0101', form: 'bits', message: /no sync pattern/ },
      { name: 'too short for framecodec', text: '010', form: 'bits', message: /shorter than 4/ },
    ];
    for (const { name, text, form, message } of cases) {
      await enter(text, { form });
      assert.match(await textOf('#message'), message, name);
      assert.equal(await textOf('#output'), '', name);
      assert.equal(await textOf('#verdict'), '', name);
    }
  });

  test('one capture after many leaves no rows behind', async () => {
    const capture = example('capture.bits');
    await enter([capture, capture].join('\n'));
    assert.equal(await page.locator('#records tr').count(), 2);
    await enter(capture);
    assert.equal(await page.locator('#records tr').count(), 0);
    assert.equal(await page.isVisible('#records'), false);
  });

  test('bits with other characters decode as framecodec reads them, with a warning', async () => {
    const capture = example('capture.bits').replace(/^0/, 'x');
    await enter(capture);
    assert.equal(await textOf('#output'), program('framecodec', 'd', capture));
    assert.match(await textOf('#message'), /other than 0 and 1/);
  });

  test('a line of 300 000 characters is decoded, and the page goes on working', async () => {
    const capture = example('capture.bits');
    const long = '0'.repeat(300000 - capture.length) + capture;
    const printed = program('framecodec', 'd', capture);
    await enter(long);
    const output = await textOf('#output');
    assert.ok(output.endsWith(printed.slice(printed.indexOf(SYNC_PATTERN) - 32)));
    assert.equal(await textOf('#verdict'), 'ok');
    assert.match(await textOf('#frame-line'), /65536/);
    await enter(capture);
    assert.equal(await textOf('#output'), printed);
  });

  test('a line of 3 000 000 characters grows the memory and still decodes', async () => {
    const capture = example('capture.bits');
    const printed = program('framecodec', 'd', capture);
    await enter('0'.repeat(3000000) + capture, { paste: true });
    assert.ok((await textOf('#output')).endsWith(printed.slice(printed.indexOf(SYNC_PATTERN) - 32)));
    assert.equal(await textOf('#verdict'), 'ok');
    await enter(flip(capture, 100));
    assert.equal(await textOf('#output'), program('framecodec', 'd', flip(capture, 100)));
  });

  test('nothing went to the browser console as an error', () => {
    assert.deepEqual(failures, []);
  });
});
