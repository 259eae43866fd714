import { test } from 'node:test';
import assert from 'node:assert/strict';
import { CancelledError, CommandError, cancelledText } from '../../../web/src/core/errors.js';

test('a CommandError keeps the native text as it stands and names its command', () => {
  for (const [command, text] of [
    ['read_file', '“Lost.pdf” could not be read.'],
    ['translate_download', 'HTTP 503 while downloading opus-mt-de-en'],
    ['store_copy', ''],
    ['opener.open_url', '  spaces and\na line break stay  '],
  ]) {
    const error = new CommandError(command, text);
    assert.ok(error instanceof Error);
    assert.equal(error.message, text, command);
    assert.equal(error.command, command);
    assert.equal(error.name, 'CommandError');
    assert.equal(error instanceof CancelledError, false);
  }
});

test('a CancelledError is told apart by its type, not its text', () => {
  const cancelled = new CancelledError();
  assert.ok(cancelled instanceof Error);
  assert.equal(cancelled.message, cancelledText);
  assert.equal(cancelled.name, 'CancelledError');
  assert.equal(new Error(cancelledText) instanceof CancelledError, false, 'a failure that only reads "cancelled"');
  assert.equal(new CommandError('piper_speak', cancelledText) instanceof CancelledError, false);
});
