#!/usr/bin/env node
// Writes a PDF whose pages are the given baseline JPEG files, one picture
// filling each page. Used by scripts/make-site-media for the company brochure:
// the distro's ImageMagick refuses to write PDF, and a hand-written file is
// byte-for-byte the same on every run (no dates, no producer string).
//
//   node scripts/jpeg-pages-to-pdf.js OUT.pdf PAGE1.jpg PAGE2.jpg ...
'use strict';

const fs = require('node:fs');

// Width and height from the first start-of-frame marker of a JPEG.
function jpegSize(bytes) {
  let at = 2;
  while (at < bytes.length) {
    if (bytes[at] !== 0xff) throw new Error('not a JPEG marker at ' + at);
    const marker = bytes[at + 1];
    const length = bytes.readUInt16BE(at + 2);
    if (marker >= 0xc0 && marker <= 0xc3) {
      return { height: bytes.readUInt16BE(at + 5), width: bytes.readUInt16BE(at + 7) };
    }
    at += 2 + length;
  }
  throw new Error('no frame header found');
}

function writePdf(outFile, pages) {
  const chunks = [];
  const offsets = [];
  let size = 0;
  const push = (data) => {
    const buffer = Buffer.isBuffer(data) ? data : Buffer.from(data, 'latin1');
    chunks.push(buffer);
    size += buffer.length;
  };
  const object = (number, body, stream) => {
    offsets[number] = size;
    push(`${number} 0 obj\n${body}\n`);
    if (stream) {
      push('stream\n');
      push(stream);
      push('\nendstream\n');
    }
    push('endobj\n');
  };

  push('%PDF-1.4\n%\xe2\xe3\xcf\xd3\n');
  // 1: catalog, 2: page tree, then three objects per page: page, contents, image.
  const pageNumbers = pages.map((_, index) => 3 + index * 3);
  object(1, '<< /Type /Catalog /Pages 2 0 R >>');
  object(2, `<< /Type /Pages /Kids [${pageNumbers.map((n) => `${n} 0 R`).join(' ')}] /Count ${pages.length} >>`);
  pages.forEach((file, index) => {
    const jpeg = fs.readFileSync(file);
    const { width, height } = jpegSize(jpeg);
    // A4 width in points; the height follows the picture's proportions.
    const pageWidth = 595;
    const pageHeight = Math.round((pageWidth * height) / width);
    const [page, contents, image] = [pageNumbers[index], pageNumbers[index] + 1, pageNumbers[index] + 2];
    const draw = `q ${pageWidth} 0 0 ${pageHeight} 0 0 cm /Im0 Do Q`;
    object(
      page,
      `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ${pageWidth} ${pageHeight}] ` +
        `/Resources << /XObject << /Im0 ${image} 0 R >> >> /Contents ${contents} 0 R >>`,
    );
    object(contents, `<< /Length ${draw.length} >>`, draw);
    object(
      image,
      `<< /Type /XObject /Subtype /Image /Width ${width} /Height ${height} /ColorSpace /DeviceRGB ` +
        `/BitsPerComponent 8 /Filter /DCTDecode /Length ${jpeg.length} >>`,
      jpeg,
    );
  });

  const objectCount = 3 + pages.length * 3;
  const xref = size;
  push(`xref\n0 ${objectCount}\n0000000000 65535 f \n`);
  for (let n = 1; n < objectCount; n++) push(`${String(offsets[n]).padStart(10, '0')} 00000 n \n`);
  push(`trailer\n<< /Size ${objectCount} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`);
  fs.writeFileSync(outFile, Buffer.concat(chunks));
}

const [outFile, ...pages] = process.argv.slice(2);
if (!outFile || pages.length === 0) {
  console.error('usage: jpeg-pages-to-pdf.js OUT.pdf PAGE.jpg...');
  process.exit(2);
}
writePdf(outFile, pages);
