// The page set's drawn media (launcher, chat page) and the manifest's icons,
// as served: right format, right size, and small enough for the page set.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { readServedFile } = require('../helpers/load-page');

function pngSize(bytes) {
  assert.equal(bytes.subarray(0, 8).toString('hex'), '89504e470d0a1a0a', 'PNG signature');
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
}

// Walks the JPEG segments to the first start-of-frame marker.
function jpegSize(bytes) {
  assert.equal(bytes.readUInt16BE(0), 0xffd8, 'JPEG signature');
  let offset = 2;
  while (offset < bytes.length) {
    const marker = bytes.readUInt16BE(offset);
    const length = bytes.readUInt16BE(offset + 2);
    if (marker >= 0xffc0 && marker <= 0xffc3) {
      return { width: bytes.readUInt16BE(offset + 7), height: bytes.readUInt16BE(offset + 5) };
    }
    offset += 2 + length;
  }
  throw new Error('no frame header');
}

// The image size from the item's "ispe" property, after checking the AVIF brand.
function avifSize(bytes) {
  assert.equal(bytes.toString('latin1', 4, 12), 'ftypavif', 'AVIF brand');
  const ispe = bytes.indexOf('ispe', 0, 'latin1');
  assert.ok(ispe > 0, 'an image size property');
  return { width: bytes.readUInt32BE(ispe + 8), height: bytes.readUInt32BE(ispe + 12) };
}

const SIZE_READERS = { '.png': pngSize, '.jpg': jpegSize, '.avif': avifSize };

const MEDIA = [
  { file: 'assets/images/Hero_page.png', width: 1586, height: 992, maxBytes: 400 * 1024 },
  { file: 'assets/images/dexbot_icon.png', width: 256, height: 256, maxBytes: 64 * 1024 },
  { file: 'assets/images/logo.jpg', width: 256, height: 256, maxBytes: 64 * 1024 },
  { file: 'assets/images/pwa/icon-180.png', width: 180, height: 180, maxBytes: 64 * 1024 },
  { file: 'assets/images/pwa/icon-192.png', width: 192, height: 192, maxBytes: 64 * 1024 },
  { file: 'assets/images/pwa/icon-512.png', width: 512, height: 512, maxBytes: 128 * 1024 },
  { file: 'assets/images/other_logo/logo_qwen.avif', width: 128, height: 128, maxBytes: 16 * 1024 },
  { file: 'assets/images/other_logo/logo-deepseek.png', width: 128, height: 128, maxBytes: 16 * 1024 },
  { file: 'assets/images/video-posters/sea_no_Wmark-poster.jpg', width: 1280, height: 720, maxBytes: 150 * 1024 },
];

for (const media of MEDIA) {
  test(`${media.file}: ${media.width}x${media.height}`, () => {
    const bytes = readServedFile(media.file);
    const size = SIZE_READERS[path.extname(media.file)](bytes);
    assert.deepEqual(size, { width: media.width, height: media.height });
    assert.ok(bytes.length <= media.maxBytes, `${bytes.length} bytes`);
  });
}

test('favicon.ico is the 29-byte text placeholder', () => {
  const bytes = readServedFile('favicon.ico');
  assert.equal(bytes.length, 29);
  assert.match(bytes.toString('utf8'), /^[\x20-\x7e]+\n$/);
});

test('every manifest icon exists with the size it declares', () => {
  const manifest = JSON.parse(readServedFile('pages/manifest.webmanifest').toString('utf8'));
  assert.deepEqual(
    manifest.icons.map((icon) => icon.purpose),
    ['any', 'any', 'maskable'],
  );
  for (const icon of manifest.icons) {
    const file = path.posix.join('pages', icon.src);
    const { width, height } = pngSize(readServedFile(file));
    assert.equal(`${width}x${height}`, icon.sizes, icon.src);
    assert.equal(icon.type, 'image/png');
  }
  assert.equal(new URL(manifest.start_url, 'https://h/pages/manifest.webmanifest').pathname, '/pages/app.html');
  assert.equal(new URL(manifest.scope, 'https://h/pages/manifest.webmanifest').pathname, '/pages/');
});
