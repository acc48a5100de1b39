#!/usr/bin/env node
// Writes the inline scripts of the page sources as script files, for tsc
// (`npm run typecheck` runs this first; tsconfig.json reads the folder). Each
// script is assembled as the build assembles it (its parts put in) and sits
// at the line it has in its page, so a finding names the page's own line. A
// script that only includes parts is left out: the parts are checked as the
// files they are.
//
//   node scripts/inline-scripts.js OUT_DIR
//
// OUT_DIR is emptied first; one file a script: "pages__en__x.html.2.js".
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { parse } = require('parse5');
const { assembleText } = require('./assemble-pages.js');
const { elementsOf } = require('./page-script-hashes.js');

const ROOT = path.resolve(__dirname, '..');
const PAGES = path.join(ROOT, 'web', 'pages');

// The sandbox page's scripts are being moved into files of their own; until
// then they are not checked inline.
const LEFT_OUT = new Set(['kavel_power_lab.html']);

const ONLY_INCLUDES = /^(?:\s*\/\/ @include \S+\s*)*$/;

// [{ line, text }] of the inline scripts of the page source `html`.
function inlineScripts(html) {
  const scripts = [];
  for (const element of elementsOf(parse(html, { sourceCodeLocationInfo: true }))) {
    if (element.tagName !== 'script' || element.attrs.some((attribute) => attribute.name === 'src')) continue;
    const text = element.childNodes.map((child) => child.value ?? '').join('');
    if (ONLY_INCLUDES.test(text)) continue;
    scripts.push({ line: element.sourceCodeLocation.startTag.endLine, text });
  }
  return scripts;
}

function writeInlineScripts(out) {
  fs.rmSync(out, { recursive: true, force: true });
  fs.mkdirSync(out, { recursive: true });
  const pages = fs
    .readdirSync(PAGES, { recursive: true })
    .filter((name) => name.endsWith('.html') && !LEFT_OUT.has(name))
    .sort();
  for (const page of pages) {
    const source = path.posix.join('web/pages', page.split(path.sep).join('/'));
    inlineScripts(fs.readFileSync(path.join(PAGES, page), 'utf8')).forEach(({ line, text }, index) => {
      // The script's first line follows its start tag on the tag's own line.
      const padding = `/* ${source}, inline script ${index + 1} */` + '\n'.repeat(line - 1);
      const name = `${source.replace(/^web\//, '').replace(/\//g, '__')}.${index + 1}.js`;
      fs.writeFileSync(path.join(out, name), padding + assembleText(text, source));
    });
  }
}

module.exports = { inlineScripts, writeInlineScripts };

if (require.main === module) {
  if (process.argv.length !== 3) {
    console.error('usage: node scripts/inline-scripts.js OUT_DIR');
    process.exit(2);
  }
  try {
    writeInlineScripts(path.resolve(process.argv[2]));
  } catch (error) {
    console.error(`inline-scripts: ${error.message}`);
    process.exit(1);
  }
}
