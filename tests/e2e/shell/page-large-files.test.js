// A large page-set file in the real shell window: the SCADA report's PDF font
// is a Brotli value of over 256 KiB, which the page scheme decodes as WebKit
// reads it. The page gets every byte of it (the same digest as the file in
// app-dist/), and a range of it still comes as a 206 with just that part.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { openShell, START_URL } = require('../helpers/webkit');

const ROOT = path.resolve(__dirname, '..', '..', '..');
const FONT = '/pages/real_time_electricity_scada/assets/fonts/scada-pdf-sc.ttf';

let shell;

before(async () => {
  shell = await openShell();
  await shell.navigate(START_URL);
});

after(async () => {
  if (shell) await shell.close();
});

// Runs in the page: the answer's status, length, digest and first bytes.
async function fetchInPage(address, range, done) {
  try {
    const answer = await fetch(address, range ? { headers: { Range: range } } : {});
    const bytes = new Uint8Array(await answer.arrayBuffer());
    const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
    done({
      status: answer.status,
      size: bytes.length,
      sha256: Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join(''),
      contentRange: answer.headers.get('Content-Range'),
    });
  } catch (error) {
    done({ error: String(error) });
  }
}

function fetched(address, range) {
  return shell.executeAsync(
    `(${fetchInPage})(arguments[0], arguments[1], arguments[arguments.length - 1]);`,
    address,
    range,
  );
}

test('a large file decoded as it is read reaches the page whole', async () => {
  const file = fs.readFileSync(path.join(ROOT, 'app-dist', FONT));
  const whole = await fetched(FONT, null);
  assert.equal(whole.error, undefined, whole.error);
  assert.equal(whole.status, 200);
  assert.equal(whole.size, file.length);
  assert.equal(whole.sha256, crypto.createHash('sha256').update(file).digest('hex'));

  const part = await fetched(FONT, 'bytes=1000-1999');
  assert.equal(part.status, 206);
  assert.equal(part.size, 1000);
  assert.equal(part.contentRange, `bytes 1000-1999/${file.length}`);
  assert.equal(part.sha256, crypto.createHash('sha256').update(file.subarray(1000, 2000)).digest('hex'));
});
