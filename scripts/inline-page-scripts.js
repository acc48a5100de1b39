// Inlines page scripts at build time: in every page, a script element written
//   <script src="../assets/js/sandbox/model.js?v=1" data-inline></script>
// becomes an inline script with that file's text (the address is resolved
// against the page, its query left off). The source page still works as it
// stands, loading the files; the page as served carries them inline and stays
// one self-contained page, and the inlined files are left out of the page set.
// scripts/build-app-dist runs this over its staging tree; the jsdom page loader
// uses inlinePageScripts to check that app-dist/ is up to date.
//
//   node scripts/inline-page-scripts.js PAGE_SET_DIR
'use strict';

const fs = require('node:fs');
const path = require('node:path');

const MARKER = /<script src="([^"]+)" data-inline><\/script>/g;

// The page's text with its marked scripts inlined; `root` is the page-set folder the files are
// read from, `pagePath` the page's path below it. `inlined`, when given, collects the files used.
function inlinePageScripts(html, root, pagePath, inlined = new Set()) {
  return html.replace(MARKER, (element, address) => {
    const relative = address.split(/[?#]/)[0];
    const file = path.resolve(root, path.dirname(pagePath), relative);
    if (!file.startsWith(path.resolve(root) + path.sep) || !fs.existsSync(file)) {
      throw new Error(`${pagePath}: the inlined script ${address} is not in the page set`);
    }
    const text = fs.readFileSync(file, 'utf8');
    if (/<\/script|<!--/i.test(text)) {
      throw new Error(`${pagePath}: ${relative} holds "</script" or "<!--" and cannot be inlined`);
    }
    inlined.add(file);
    return `<script>\n${text.replace(/\n$/, '')}\n</script>`;
  });
}

function pagesBelow(folder) {
  return fs.readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const full = path.join(folder, entry.name);
    if (entry.isDirectory()) return pagesBelow(full);
    return entry.name.endsWith('.html') ? [full] : [];
  });
}

// Inlines every page's marked scripts; a file that was inlined and that no page still loads by
// its address is left out of the page set (it ships inside its page).
function main(root) {
  const inlined = new Set();
  const pages = pagesBelow(root);
  for (const page of pages) {
    const html = fs.readFileSync(page, 'utf8');
    if (!html.includes(' data-inline>')) continue;
    fs.writeFileSync(page, inlinePageScripts(html, root, path.relative(root, page), inlined));
  }
  const stillLoaded = (file) =>
    pages.some((page) => fs.readFileSync(page, 'utf8').includes(path.relative(path.dirname(page), file)));
  for (const file of inlined) if (!stillLoaded(file)) fs.rmSync(file);
}

if (require.main === module) {
  if (process.argv.length !== 3) {
    console.error('usage: node scripts/inline-page-scripts.js PAGE_SET_DIR');
    process.exit(2);
  }
  try {
    main(process.argv[2]);
  } catch (error) {
    console.error(`inline-page-scripts: ${error.message}`);
    process.exit(1);
  }
}

module.exports = { inlinePageScripts };
