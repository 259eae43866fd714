/**
 * Runs `body` (an async function's text, given `host`, the page's flip host,
 * `args` and `bytes`, a blob's base64) in the app's window and answers its value.
 */
export async function inWindow(app, body, ...args) {
  const answer = await app.driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const args = [...arguments].slice(0, -1);
     const host = window.flipHost;
     const bytes = async (blob) => { let text = ''; for (const byte of new Uint8Array(await blob.arrayBuffer())) text += String.fromCharCode(byte); return btoa(text); };
     (async () => { ${body} })().then((value) => done({ value }), (error) => done({ error: String(error?.message ?? error) }));`,
    ...args,
  );
  if ('error' in answer) throw new Error(answer.error);
  return answer.value;
}
