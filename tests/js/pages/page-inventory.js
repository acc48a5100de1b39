// What a served page carries that its scripts, tests and visitors rely on: its
// element ids, the scripts and style sheets it loads, the globals its inline
// scripts publish and the texts they show (string literals with a space or a
// character beyond ASCII), its event-handler attributes, and its texts (text
// nodes and the title, alt, placeholder, aria-label and content attributes). Each list is
// sorted and without repeats, so markup may move without the inventory
// changing, while a lost id, script, global or text shows.
//
//   node tests/js/pages/page-inventory.js APP_DIST > tests/js/pages/served-pages.json
//
// writes the inventory of every page of a built page set (how the committed
// one was made, from the page set built before the pages were assembled from
// parts).
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { parse } = require('parse5');
const espree = require('espree');

const TEXT_ATTRIBUTES = new Set(['title', 'alt', 'placeholder', 'aria-label', 'content']);

function* nodesOf(node) {
  for (const child of node.childNodes || []) {
    yield child;
    yield* nodesOf(child);
  }
  if (node.content) yield* nodesOf(node.content);
}

function attribute(element, name) {
  const found = (element.attrs || []).find((candidate) => candidate.name === name);
  return found ? found.value : null;
}

// What an inline script publishes (its top-level declarations and every
// `window.name = …` it makes) and the texts it holds.
function inlineScriptInventory(source) {
  let program;
  try {
    program = espree.parse(source, { ecmaVersion: 'latest', sourceType: 'script' });
  } catch {
    return { globals: ['(not a script)'], texts: [] };
  }
  const globals = [];
  const texts = [];
  for (const statement of program.body) {
    if (statement.type === 'FunctionDeclaration' || statement.type === 'ClassDeclaration') {
      globals.push(statement.id.name);
    } else if (statement.type === 'VariableDeclaration') {
      for (const declaration of statement.declarations) {
        if (declaration.id.type === 'Identifier') globals.push(declaration.id.name);
      }
    }
  }
  (function walk(node) {
    if (!node || typeof node.type !== 'string') return;
    if (
      node.type === 'AssignmentExpression' &&
      node.left.type === 'MemberExpression' &&
      node.left.object.type === 'Identifier' &&
      node.left.object.name === 'window' &&
      !node.left.computed
    ) {
      globals.push('window.' + node.left.property.name);
    }
    const literal = node.type === 'Literal' ? node.value : node.type === 'TemplateElement' ? node.value.cooked : null;
    if (typeof literal === 'string' && /[ \u0080-\uffff]/.test(literal.trim())) texts.push(literal.trim());
    for (const value of Object.values(node)) {
      if (Array.isArray(value)) value.forEach(walk);
      else if (value && typeof value === 'object') walk(value);
    }
  })(program);
  return { globals, texts };
}

function sortedSet(values) {
  return [...new Set(values)].sort();
}

function pageInventory(html) {
  const ids = [];
  const scripts = [];
  const styleSheets = [];
  const globals = [];
  const scriptTexts = [];
  const handlers = [];
  const texts = [];
  for (const node of nodesOf(parse(html))) {
    if (node.nodeName === '#text') {
      const parent = node.parentNode && node.parentNode.nodeName;
      const text = node.value.replace(/\s+/g, ' ').trim();
      if (text && parent !== 'script' && parent !== 'style') texts.push(text);
      continue;
    }
    if (!node.tagName) continue;
    for (const { name, value } of node.attrs) {
      if (name === 'id') ids.push(value);
      if (/^on[a-z]+$/.test(name)) handlers.push(`${name}=${value}`);
      if (TEXT_ATTRIBUTES.has(name) && value.trim()) texts.push(value.replace(/\s+/g, ' ').trim());
    }
    if (node.tagName === 'script') {
      const src = attribute(node, 'src');
      if (src !== null) scripts.push(src);
      else {
        const inline = inlineScriptInventory(node.childNodes.map((child) => child.value ?? '').join(''));
        globals.push(...inline.globals);
        scriptTexts.push(...inline.texts);
      }
    }
    if (node.tagName === 'link' && /\bstylesheet\b/.test(attribute(node, 'rel') || '')) {
      styleSheets.push(attribute(node, 'href'));
    }
  }
  return {
    ids: sortedSet(ids),
    scripts: sortedSet(scripts),
    styleSheets: sortedSet(styleSheets),
    globals: sortedSet(globals),
    scriptTexts: sortedSet(scriptTexts),
    handlers: sortedSet(handlers),
    texts: sortedSet(texts),
  };
}

// { "pages/app.html": inventory, … } of every page below `pageSet`.
function pageSetInventory(pageSet) {
  const pages = fs
    .readdirSync(path.join(pageSet, 'pages'), { recursive: true })
    .filter((name) => name.endsWith('.html'))
    .map((name) => 'pages/' + name.split(path.sep).join('/'))
    .sort();
  return Object.fromEntries(
    pages.map((page) => [page, pageInventory(fs.readFileSync(path.join(pageSet, page), 'utf8'))]),
  );
}

// The inventory as committed: one line a list, so a change reads as a diff.
function inventoryText(inventory) {
  const pages = Object.entries(inventory).map(([page, lists]) => {
    const lines = Object.entries(lists).map(
      ([name, values]) => `    ${JSON.stringify(name)}: ${JSON.stringify(values)}`,
    );
    return `  ${JSON.stringify(page)}: {\n${lines.join(',\n')}\n  }`;
  });
  return `{\n${pages.join(',\n')}\n}\n`;
}

module.exports = { pageInventory, pageSetInventory, inventoryText };

if (require.main === module) {
  if (process.argv.length !== 3) {
    console.error('usage: node tests/js/pages/page-inventory.js APP_DIST');
    process.exit(2);
  }
  process.stdout.write(inventoryText(pageSetInventory(process.argv[2])));
}
