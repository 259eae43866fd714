// Long EPUB books for the conversion benchmarks, made of plain prose the way
// real editions are: many XHTML chapters of paragraphs, a navigation document,
// a cover picture and a few illustrations. The words are drawn from a fixed
// list by a fixed sequence, so that every run makes the same book and it packs
// about as tightly as real text does.
import { writeFileSync } from 'node:fs';
import JSZip from 'jszip';
import { createCanvas } from '@napi-rs/canvas';

const words = ('the whale ship sea captain harbour deck sail rope night morning storm water island crew voyage ' +
  'boat oar harpoon wind wave shore town street house window light dark old young man woman child ' +
  'king queen prince forest river mountain battle sword arrow chariot army brother father mother son ' +
  'daughter teacher student law duty truth fire sky earth heaven god goddess sage hermit temple gold ' +
  'silver iron stone wood field village road journey long short great small quiet loud slow quick ' +
  'said spoke answered went came saw heard thought knew took gave found left kept held turned ran').split(' ');

/** A sequence of numbers, the same for every run. */
function sequence(seed) {
  let state = seed >>> 0;
  return () => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state;
  };
}

function paragraph(next, length) {
  const out = [];
  for (let i = 0; i < length; i++) out.push(words[next() % words.length]);
  out[0] = out[0][0].toUpperCase() + out[0].slice(1);
  return `${out.join(' ')}.`;
}

/** A JPEG picture of a size, drawn as a few bands of colour. */
function picture(width, height, shade) {
  const canvas = createCanvas(width, height);
  const context = canvas.getContext('2d');
  for (let band = 0; band < 8; band++) {
    context.fillStyle = `hsl(${(shade * 40 + band * 23) % 360}, 45%, ${30 + band * 7}%)`;
    context.fillRect(0, (band * height) / 8, width, height / 8 + 1);
  }
  return canvas.toBuffer('image/jpeg', 80);
}

const xhtml = (title, body) =>
  '<?xml version="1.0" encoding="utf-8"?><!DOCTYPE html>' +
  '<html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops">' +
  `<head><title>${title}</title><link rel="stylesheet" href="../style.css"/></head><body>${body}</body></html>`;

/**
 * Writes a book.
 * @param {string} path
 * @param {object} book
 * @param {number} book.chapters
 * @param {number} book.paragraphs per chapter
 * @param {number} [book.pictures] illustrations, spread over the chapters
 * @param {string} [book.title]
 */
export async function writeProseEpub(path, { chapters, paragraphs, pictures = 4, title = 'A Long Book' }) {
  const next = sequence(chapters * 7919 + paragraphs);
  const zip = new JSZip();
  zip.file('mimetype', 'application/epub+zip', { compression: 'STORE' });
  zip.file('META-INF/container.xml', '<?xml version="1.0"?><container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">' +
    '<rootfiles><rootfile full-path="EPUB/package.opf" media-type="application/oebps-package+xml"/></rootfiles></container>');
  zip.file('EPUB/style.css', 'p { text-indent: 1.2em; margin: 0; } h2 { text-align: center; }');
  zip.file('EPUB/images/cover.jpg', picture(1200, 1800, 0));
  const items = ['<item id="cover" href="images/cover.jpg" media-type="image/jpeg" properties="cover-image"/>', '<item id="css" href="style.css" media-type="text/css"/>'];
  const spine = [];
  const links = [];
  const every = Math.max(1, Math.floor(chapters / Math.max(1, pictures)));
  for (let c = 1; c <= chapters; c++) {
    const name = `c${String(c).padStart(4, '0')}.xhtml`;
    let body = `<h2>Chapter ${c}</h2>`;
    for (let p = 0; p < paragraphs; p++) body += `<p>${paragraph(next, 40 + (next() % 80))}</p>`;
    if (pictures && c % every === 0 && c / every <= pictures) {
      const image = `images/plate${c}.jpg`;
      zip.file(`EPUB/${image}`, picture(1600, 1100, c));
      items.push(`<item id="plate${c}" href="${image}" media-type="image/jpeg"/>`);
      body += `<div><img src="../${image}" alt="Plate ${c}"/></div>`;
    }
    zip.file(`EPUB/text/${name}`, xhtml(`Chapter ${c}`, body));
    items.push(`<item id="c${c}" href="text/${name}" media-type="application/xhtml+xml"/>`);
    spine.push(`<itemref idref="c${c}"/>`);
    links.push(`<li><a href="text/${name}">Chapter ${c}</a></li>`);
  }
  zip.file('EPUB/nav.xhtml', xhtml('Contents', `<nav epub:type="toc"><ol>${links.join('')}</ol></nav>`).replace('../style.css', 'style.css'));
  items.push('<item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>');
  zip.file('EPUB/package.opf', '<?xml version="1.0" encoding="UTF-8"?><package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="uid">' +
    `<metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:identifier id="uid">urn:uuid:bench-${chapters}</dc:identifier><dc:title>${title}</dc:title><dc:language>en</dc:language></metadata>` +
    `<manifest>${items.join('')}</manifest><spine>${spine.join('')}</spine></package>`);
  const bytes = await zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE', compressionOptions: { level: 6 } });
  writeFileSync(path, bytes);
  return bytes.length;
}

/** The two books of the benchmark: a novel as long as a 1.6 MB edition, an epic as long as an 11 MB one. */
export const benchBooks = Object.freeze({
  novel: { chapters: 135, paragraphs: 24, pictures: 4, title: 'A Novel' },
  epic: { chapters: 2000, paragraphs: 36, pictures: 4, title: 'An Epic' },
});
