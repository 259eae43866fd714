// The loop finder's walk over a generated file of about 50 MB (fonts, forms
// with resources, streams), in node. Three kinds of file: no tiling pattern
// (only the bytes around pattern types are read), a pattern that may draw a
// form but closes no loop, and one loop (both scan the file for its objects
// and read those the pattern reaches). Reported
// per kind: the median time of each side, the sides taking turns, with the
// load average. The other side is another checkout's sources (a worktree of
// the older commit), as the module runs from source in node.
//
// usage: node bench/resource-cycles.mjs [--megabytes N] [--rounds N] [--before <checkout>]
import { loadavg } from 'node:os';
import { resolve } from 'node:path';
import { alternate, median, repoRoot } from './support/sides.mjs';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 ? args[at + 1] : fallback;
};
const megabytes = Number(option('--megabytes', 50));
const rounds = Number(option('--rounds', 5));
const before = option('--before', null);

/** @param {'none' | 'open' | 'loop'} kind */
function generatedFile(kind) {
  const parts = ['%PDF-1.7\n'];
  let count = 0;
  let size = 0;
  const add = (body) => {
    count += 1;
    const object = `${count} 0 obj\n${body}\nendobj\n`;
    parts.push(object);
    size += object.length;
    return count;
  };
  add('<< /Type /Catalog /Pages 2 0 R >>');
  add('<< /Type /Pages /Kids [3 0 R] /Count 1 >>');
  add('<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << /XObject << /Outer 5 0 R >> >> /Contents 4 0 R >>');
  add('<< /Length 12 >>\nstream\nq /Outer Do Q\nendstream');
  add('<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /Pattern << /P 6 0 R >> >> /Length 3 >>\nstream\nabc\nendstream');
  const back = kind === 'loop' ? '/Back 5 0 R' : '';
  add(kind === 'none' ? '<< /Type /Null >>' : `<< /Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1 /Resources << /XObject << ${back} >> >> /Length 3 >>\nstream\nabc\nendstream`);
  const data = 'x'.repeat(200);
  while (size < megabytes * 1e6) {
    const font = add(`<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Widths [${'500 '.repeat(20)}] /Note (a (nested) string) /Key <41 42> % a comment\r/Encoding /WinAnsiEncoding >>`);
    add(`<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /Font << /F ${font} 0 R >> /ExtGState << /G << /CA 0.5 >> >> >> /Length ${data.length} >>\nstream\n${data}\nendstream`);
  }
  parts.push(`trailer\n<< /Size ${count + 1} /Root 1 0 R >>\nstartxref\n0\n%%EOF\n`);
  return new Uint8Array(Buffer.from(parts.join(''), 'latin1'));
}

const sides = [...(before ? [{ name: 'before', root: resolve(before) }] : []), { name: before ? 'after' : 'this checkout', root: repoRoot }];
for (const side of sides) side.find = (await import(`${side.root}/web/src/pdf/resource-cycles.js`)).withoutResourceCycles;
console.log(`load average ${loadavg().map((load) => load.toFixed(1)).join(' ')}`);
for (const kind of ['none', 'open', 'loop']) {
  const file = generatedFile(kind);
  const times = new Map(sides.map((side) => [side, []]));
  for (const { side } of alternate(sides, rounds)) {
    const start = performance.now();
    const mended = await side.find(file);
    times.get(side).push(performance.now() - start);
    if ((mended !== null) !== (kind === 'loop')) throw new Error(`${side.name}: a wrong answer for the file with ${kind}`);
  }
  const medians = sides.map((side) => median(times.get(side)));
  const ratio = sides.length === 2 ? `, after / before ${(medians[1] / medians[0]).toFixed(2)}` : '';
  console.log(`${kind} (${(file.length / 1e6).toFixed(0)} MB): ${sides.map((side, index) => `${side.name} ${medians[index].toFixed(0)} ms`).join(', ')}${ratio}`);
}
console.log(`load average ${loadavg().map((load) => load.toFixed(1)).join(' ')}`);
