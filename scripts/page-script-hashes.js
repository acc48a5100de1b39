#!/usr/bin/env node
// Hashes the inline code of every page of a built page set, once, for the
// pages' content security policy: the text of each <script> without a src and
// the value of each event-handler attribute (onclick="…"), as the browser reads
// them (parse5 parses as browsers do) and hashes them (SHA-256 of the UTF-8
// text). The server and the shell read the list once at start and answer each
// page with a fixed policy that allows exactly these: inline code changed
// without a new list does not run.
//
//   node scripts/page-script-hashes.js DIR    writes DIR/page-script-hashes.txt
//
// One line a hash: "<key>\t<script|handler>\t<base64 SHA-256>", the key as the
// store knows the page ("/pages/app.html"), lines sorted.
'use strict';

const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { parse } = require('parse5');

const LIST_NAME = 'page-script-hashes.txt';

const HEADER = [
  "# The hashes of each page's inline scripts and event-handler attributes, for its",
  '# content security policy. Written by scripts/page-script-hashes.js; do not edit.',
];

function sha256(text) {
  return crypto.createHash('sha256').update(text, 'utf8').digest('base64');
}

function* elementsOf(node) {
  for (const child of node.childNodes || []) {
    if (child.tagName) yield child;
    yield* elementsOf(child);
  }
  // A <template>'s markup is parsed into a fragment of its own.
  if (node.content) yield* elementsOf(node.content);
}

// [{ kind: "script" | "handler", text }] of the page `html`, in document order.
function inlineCode(html) {
  const code = [];
  for (const element of elementsOf(parse(html))) {
    const attributes = element.attrs || [];
    if (element.tagName === 'script' && !attributes.some((attribute) => attribute.name === 'src')) {
      const text = element.childNodes.map((child) => child.value ?? '').join('');
      code.push({ kind: 'script', text });
    }
    for (const attribute of attributes) {
      if (/^on[a-z]+$/.test(attribute.name)) code.push({ kind: 'handler', text: attribute.value });
    }
  }
  return code;
}

// The lines of the list for the pages below `folder`.
function hashLines(folder) {
  const lines = new Set();
  const pages = fs
    .readdirSync(folder, { recursive: true })
    .filter((name) => name.endsWith('.html'))
    .sort();
  for (const page of pages) {
    const key = '/' + page.split(path.sep).join('/');
    for (const { kind, text } of inlineCode(fs.readFileSync(path.join(folder, page), 'utf8'))) {
      if (/[\t\n]/.test(key)) throw new Error(`${page}: a page name with a tab or line break cannot be listed`);
      lines.add(`${key}\t${kind}\t${sha256(text)}`);
    }
  }
  return [...lines].sort();
}

function writeHashList(folder) {
  const text = HEADER.concat(hashLines(folder)).join('\n') + '\n';
  fs.writeFileSync(path.join(folder, LIST_NAME), text);
}

module.exports = { elementsOf, inlineCode, hashLines, writeHashList, LIST_NAME };

if (require.main === module) {
  const folder = process.argv[2];
  if (!folder || process.argv.length > 3) {
    console.error('usage: node scripts/page-script-hashes.js DIR');
    process.exit(2);
  }
  try {
    writeHashList(path.resolve(folder));
  } catch (error) {
    console.error(`page-script-hashes: ${error.message}`);
    process.exit(1);
  }
}
