// EPUB books are not converted by this build yet: the creation flow reports
// such a file as unreadable.

/**
 * @param {Uint8Array} _bytes
 * @param {(progress: number) => void} _onProgress
 * @returns {Promise<{bytes: Uint8Array, title: string|null}>}
 */
export async function convertEpub(_bytes, _onProgress) {
  throw new Error('EPUB conversion is not available');
}
