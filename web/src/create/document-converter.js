// Word, HTML, text, Markdown and spreadsheet files are not converted by this
// build yet: the creation flow reports such a file as unreadable.

/** @returns {Promise<Uint8Array>} */
export async function documentToPDF(_bytes, _name) {
  throw new Error('document conversion is not available');
}

/** @returns {Promise<Uint8Array>} */
export async function spreadsheetToPDF(_bytes, _name) {
  throw new Error('spreadsheet conversion is not available');
}
