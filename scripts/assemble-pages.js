#!/usr/bin/env node
// Assembles page sources from parts written once. A line that holds nothing but
// an include marker is replaced by the file it names:
//
//   <!-- @include page-parts/access-gate.html gate=member -->     in a page
//   // @include page-parts/shell-test.js                          in a script
//   /* @include page-parts/some-rules.css */                      in a style sheet
//
// The path is from the repository root. Every line of the part is indented as
// the marker is, and each "{{name}}" in it is filled from the marker's
// name=value pairs; a part may include further parts. A missing part, a
// placeholder without a value or a value no placeholder takes stops the build.
//
//   node scripts/assemble-pages.js DIR     assembles the pages, scripts and style
//                                          sheets below DIR in place (the vendored
//                                          libraries below assets/vendor/ are left alone)
'use strict';

const fs = require('node:fs');
const path = require('node:path');

const ROOT = path.resolve(__dirname, '..');
const ASSEMBLED = /\.(html|js|css)(\.in)?$/;
const LEFT_ALONE = `assets${path.sep}vendor${path.sep}`;
const MAX_DEPTH = 8;

const MARKER = /^([ \t]*)(?:<!--\s*@include\s+(.+?)\s*-->|\/\/\s*@include\s+(.+?)|\/\*\s*@include\s+(.+?)\s*\*\/)\s*$/;
const PLACEHOLDER = /\{\{([\w-]+)\}\}/g;

// { part, values } of a marker line, or null for any other line.
function parseMarker(line) {
  const match = MARKER.exec(line);
  if (!match) return null;
  const [part, ...pairs] = (match[2] ?? match[3] ?? match[4]).split(/\s+/);
  const values = {};
  for (const pair of pairs) {
    const equals = pair.indexOf('=');
    if (equals <= 0) throw new Error(`"${pair}" is not name=value`);
    values[pair.slice(0, equals)] = pair.slice(equals + 1);
  }
  return { indent: match[1], part, values };
}

function readPart(name, root) {
  const file = path.resolve(root, name);
  if (!file.startsWith(root + path.sep)) throw new Error(`${name} is outside the repository`);
  if (!fs.existsSync(file)) throw new Error(`no part ${name}`);
  return fs.readFileSync(file, 'utf8');
}

function fill(text, values, name) {
  const used = new Set();
  const filled = text.replace(PLACEHOLDER, (placeholder, key) => {
    if (!(key in values)) throw new Error(`${name} needs a value for ${placeholder}`);
    used.add(key);
    return values[key];
  });
  const unused = Object.keys(values).filter((key) => !used.has(key));
  if (unused.length > 0) throw new Error(`${name} takes no ${unused.join(', ')}`);
  return filled;
}

// `text` with every include marker replaced; `source` names it in errors.
// Options: `root`, where part paths start (the repository); `used`, a Set that
// collects the parts taken (nested ones too).
function assembleText(text, source, { root = ROOT, used = new Set() } = {}, depth = 0) {
  if (!text.includes('@include')) return text;
  if (depth > MAX_DEPTH) throw new Error(`${source}: parts nested deeper than ${MAX_DEPTH} (a part includes itself?)`);
  return text
    .split('\n')
    .map((line, index) => {
      let marker;
      try {
        marker = parseMarker(line);
        if (!marker) return line;
        const part = fill(readPart(marker.part, root), marker.values, marker.part);
        used.add(marker.part);
        const body = assembleText(part.replace(/\n$/, ''), marker.part, { root, used }, depth + 1);
        return body
          .split('\n')
          .map((partLine) => (partLine === '' ? '' : marker.indent + partLine))
          .join('\n');
      } catch (error) {
        if (error.assembling) throw error;
        const wrapped = new Error(`${source}:${index + 1}: ${error.message}`);
        wrapped.assembling = true;
        throw wrapped;
      }
    })
    .join('\n');
}

function filesBelow(folder) {
  return fs
    .readdirSync(folder, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile() && ASSEMBLED.test(entry.name))
    .map((entry) => path.join(entry.parentPath, entry.name))
    .filter((file) => !path.relative(folder, file).startsWith(LEFT_ALONE));
}

// Assembles every page, script and style sheet below `folder` in place; the
// files it changed, relative to `folder`.
function assembleFolder(folder) {
  const changed = [];
  for (const file of filesBelow(folder)) {
    const text = fs.readFileSync(file, 'utf8');
    const assembled = assembleText(text, path.relative(folder, file));
    if (assembled !== text) {
      fs.writeFileSync(file, assembled);
      changed.push(path.relative(folder, file));
    }
  }
  return changed;
}

module.exports = { assembleText, assembleFolder };

if (require.main === module) {
  const folder = process.argv[2];
  if (!folder || process.argv.length > 3) {
    console.error('usage: node scripts/assemble-pages.js DIR');
    process.exit(2);
  }
  try {
    assembleFolder(path.resolve(folder));
  } catch (error) {
    console.error(`assemble-pages: ${error.message}`);
    process.exit(1);
  }
}
