import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { CancelledError, CommandError } from '../../../web/src/core/errors.js';
import { Transferred, WorkerChannel } from '../../../web/src/core/worker-channel.js';

class ConversionError extends Error {
  constructor(message) {
    super(message);
    this.name = 'ConversionError';
  }
}

function pair(options = {}) {
  const { port1, port2 } = new MessageChannel();
  const near = new WorkerChannel(port1, { name: 'test', errors: [ConversionError], ...options });
  const far = new WorkerChannel(port2, { name: 'test' });
  return { near, far, ports: [port1, port2] };
}

function closeAll({ near, far, ports }) {
  near.close();
  far.close();
  for (const port of ports) port.close();
}

describe('WorkerChannel', () => {
  it('matches answers to their requests by number, whatever order they come in', async () => {
    const channel = pair();
    channel.far.handle('echo', async ({ value, delay }) => {
      await new Promise((resolve) => setTimeout(resolve, delay));
      return value;
    });
    const answers = await Promise.all([
      channel.near.ask('echo', { value: 'slow', delay: 30 }),
      channel.near.ask('echo', { value: 'fast', delay: 0 }),
    ]);
    assert.deepEqual(answers, ['slow', 'fast']);
    assert.equal(channel.near.waiting, 0);
    closeAll(channel);
  });

  it('asks in both directions over one end', async () => {
    const channel = pair();
    channel.near.handle('font', (name) => `bytes of ${name}`);
    channel.far.handle('layout', async (title) => `${title}: ${await channel.far.ask('font', 'Roboto')}`);
    assert.equal(await channel.near.ask('layout', 'Book'), 'Book: bytes of Roboto');
    closeAll(channel);
  });

  it('rebuilds errors by name', async () => {
    const channel = pair();
    const thrown = {
      cancelled: () => new CancelledError(),
      command: () => new CommandError('read_file', 'No such file'),
      conversion: () => new ConversionError('“a.epub” could not be read.'),
      type: () => new TypeError('not a number'),
      plain: () => 'a string',
    };
    for (const [action, make] of Object.entries(thrown)) {
      channel.far.handle(action, () => {
        throw make();
      });
    }
    const cases = [
      ['cancelled', CancelledError, 'cancelled', 'CancelledError'],
      ['command', CommandError, 'No such file', 'CommandError'],
      ['conversion', ConversionError, '“a.epub” could not be read.', 'ConversionError'],
      ['type', Error, 'not a number', 'TypeError'],
      ['plain', Error, 'a string', 'Error'],
    ];
    for (const [action, type, message, name] of cases) {
      const error = await channel.near.ask(action).then(
        () => null,
        (failure) => failure,
      );
      assert.ok(error instanceof type, action);
      assert.equal(error.message, message, action);
      assert.equal(error.name, name, action);
    }
    const command = await channel.near.ask('command').catch((error) => error);
    assert.equal(command.command, 'read_file');
    closeAll(channel);
  });

  it('hands over the buffers named in a transfer list, both ways', async () => {
    const channel = pair();
    channel.far.handle('double', (bytes) => {
      const out = new Uint8Array(bytes.length * 2);
      out.set(bytes);
      out.set(bytes, bytes.length);
      return new Transferred(out, [out.buffer]);
    });
    const sent = new Uint8Array([1, 2, 3]);
    const answer = await channel.near.ask('double', sent, [sent.buffer]);
    assert.equal(sent.byteLength, 0, 'the sent buffer was handed over');
    assert.deepEqual([...answer], [1, 2, 3, 1, 2, 3]);
    closeAll(channel);
  });

  it('fails what waits, and what comes later, when it is closed', async () => {
    const channel = pair();
    channel.far.handle('never', () => new Promise(() => {}));
    const waiting = channel.near.ask('never');
    channel.near.close();
    await assert.rejects(waiting, CancelledError);
    await assert.rejects(channel.near.ask('never'), CancelledError);
    const stopped = pair();
    const pending = stopped.near.ask('nothing-answers');
    stopped.near.close(new Error('The PDF worker stopped.'));
    await assert.rejects(pending, { message: 'The PDF worker stopped.' });
    closeAll(channel);
    closeAll(stopped);
  });

  it('answers an action nobody handles with an error, and lets other messages pass', async () => {
    const channel = pair();
    await assert.rejects(channel.near.ask('missing'), { message: 'No handler for missing.' });
    const other = new WorkerChannel(channel.ports[1], { name: 'other' });
    other.handle('ping', () => 'pong from other');
    channel.far.handle('ping', () => 'pong');
    assert.equal(await channel.near.ask('ping'), 'pong');
    other.close();
    closeAll(channel);
  });

  it('fails only the request whose data cannot be copied', async () => {
    const channel = pair();
    channel.far.handle('echo', (value) => value);
    await assert.rejects(channel.near.ask('echo', { fn: () => {} }));
    assert.equal(await channel.near.ask('echo', 7), 7);
    closeAll(channel);
  });
});
