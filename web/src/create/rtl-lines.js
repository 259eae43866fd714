// Puts the words of right-to-left runs in reading order on each line.
//
// pdfmake lays every line out from left to right in the order of its words,
// and the font engine sets each word of a right-to-left script on its own: a
// Hebrew or Arabic line would read from its last word to its first. pdfmake
// offers no hook between laying a line out and drawing it, so the drawing of
// the marked words (text-runs.js) is held back while their line is drawn, and
// let go at the end of the line (pdfmake reports progress after each item it
// draws, and each line is one item) or when an unmarked word follows: mirrored
// within the room the run takes, a left-to-right part of a right-to-left
// paragraph kept in its own order. Each word keeps its own font, size, colour
// and link; only its place on the line changes.

/** The marks of text-runs.js (pdfmake `fontFeatures`; they add no feature). */
export const directionMarks = Object.freeze({ rightToLeft: {}, embeddedLeftToRight: {} });

const blank = /^\s*$/u;

/**
 * Where each word goes: words of logical places [x, x + width] in one run,
 * mirrored within the run's room; consecutive left-to-right words move as one.
 * Blank words at either end stay where they are (they show nothing, and one
 * at a line's end lies outside the line's room).
 * @param {{x: number, width: number, text: string, embedded: boolean}[]} words in drawing order
 * @returns {number[]} the new x of each word
 */
export function mirroredPlaces(words) {
  const places = words.map((word) => word.x);
  let first = 0;
  let last = words.length - 1;
  while (first <= last && blank.test(words[first].text)) first++;
  while (last >= first && blank.test(words[last].text)) last--;
  if (first > last) return places;
  const left = words[first].x;
  const right = words[last].x + words[last].width;
  for (let i = first; i <= last; ) {
    let end = i;
    if (words[i].embedded) while (end + 1 <= last && words[end + 1].embedded) end++;
    const start = words[i].x;
    const finish = words[end].x + words[end].width;
    const moved = left + right - finish;
    for (let j = i; j <= end; j++) places[j] = moved + (words[j].x - start);
    i = end + 1;
  }
  return places;
}

const installed = new WeakSet();

/**
 * Makes pdfmake draw marked runs in reading order. Installed once per pdfmake;
 * it takes pdfmake's progress report for itself.
 * @param {object} pdfMake
 */
export async function reorderRightToLeftLines(pdfMake) {
  if (installed.has(pdfMake)) return;
  installed.add(pdfMake);
  const probe = await pdfMake.createPdf({ content: [] }).getStream();
  const prototype = Object.getPrototypeOf(probe);
  const draw = prototype.text;
  const setOpacity = prototype.opacity;
  let opacity = 1;
  /** @type {object[]} */
  let held = [];

  function release() {
    if (held.length === 0) return;
    const words = held;
    held = [];
    const places = mirroredPlaces(words.map((word) => ({
      x: word.x,
      width: word.options?.textWidth ?? 0,
      text: String(word.text),
      embedded: word.options?.features === directionMarks.embeddedLeftToRight,
    })));
    words.forEach((word, i) => {
      const document = word.document;
      setOpacity.call(document, word.opacity);
      if (word.fill) document.fillColor(...word.fill);
      document._font = word.font;
      document.fontSize(word.fontSize);
      draw.call(document, word.text, places[i], word.y, word.options);
    });
  }

  prototype.opacity = function (value) {
    opacity = value;
    return setOpacity.call(this, value);
  };
  prototype.text = function (text, x, y, options) {
    const features = options?.features;
    if (features !== directionMarks.rightToLeft && features !== directionMarks.embeddedLeftToRight) {
      release();
      return draw.call(this, text, x, y, options);
    }
    held.push({ document: this, text, x, y, options, font: this._font, fontSize: this._fontSize, fill: this._fillColor, opacity });
    return this;
  };
  pdfMake.setProgressCallback(release);
}
