// Each page's content security policy is fixed when the page set is built: the
// server allows exactly the inline scripts and handlers the build hashed. A
// page whose inline code changed afterwards, or a page added afterwards, runs
// none of the new code, while what was built still runs.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { startServer } = require('../helpers/server');
const { launchBrowser } = require('../helpers/browser');
const { writeHashList } = require('../../../scripts/page-script-hashes.js');

const PAGE = `<!DOCTYPE html>
<html lang="en">
<head><meta charset="UTF-8"><title>Policy fixture</title></head>
<body>
  <script>window.ran = (window.ran || []).concat('kept');</script>
  <script>window.ran = (window.ran || []).concat('edited');</script>
  <button id="handler" type="button" onclick="window.ran = (window.ran || []).concat('handler')">Go</button>
</body>
</html>
`;

// A page set built as scripts/build-app-dist builds one, then edited behind
// the build's back.
function pageSetEditedAfterTheBuild() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvex-policy-pages-'));
  fs.mkdirSync(path.join(folder, 'pages'));
  fs.writeFileSync(path.join(folder, 'pages', 'built.html'), PAGE);
  fs.writeFileSync(path.join(folder, 'pages', 'edited.html'), PAGE);
  writeHashList(folder);
  fs.writeFileSync(path.join(folder, 'pages', 'edited.html'), PAGE.replace("concat('edited')", "concat('later')"));
  fs.writeFileSync(path.join(folder, 'pages', 'added.html'), PAGE);
  return folder;
}

test('fixed page policy', async (t) => {
  const folder = pageSetEditedAfterTheBuild();
  const server = await startServer({ pages: folder });
  const browser = await launchBrowser();
  t.after(async () => {
    await browser.close();
    await server.stop();
    fs.rmSync(folder, { recursive: true, force: true });
  });

  // What ran, after a click on the handler button, and what the policy refused.
  async function visit(name) {
    const page = await browser.newPage();
    const refused = [];
    await page.exposeBinding('__reportViolation', (source, directive) => refused.push(directive));
    await page.addInitScript(() => {
      document.addEventListener('securitypolicyviolation', (event) => {
        window.__reportViolation(event.effectiveDirective);
      });
    });
    await page.goto(`${server.origin}/pages/${name}`);
    await page.click('#handler');
    const ran = await page.evaluate(() => window.ran || []);
    await page.close();
    return { ran, refused };
  }

  const cases = [
    { name: 'built.html', ran: ['kept', 'edited', 'handler'], refused: [] },
    { name: 'edited.html', ran: ['kept', 'handler'], refused: ['script-src-elem'] },
    { name: 'added.html', ran: [], refused: ['script-src-elem', 'script-src-elem', 'script-src-attr'] },
  ];
  for (const expected of cases) {
    await t.test(expected.name, async () => {
      const { ran, refused } = await visit(expected.name);
      assert.deepEqual(ran, expected.ran);
      assert.deepEqual(refused.sort(), expected.refused.sort());
    });
  }
});
