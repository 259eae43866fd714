// The page's two error shapes. A native command (or shell operation) that
// fails reaches the page as a `CommandError` whose message is the native text
// itself, shown to the user as it stands; work dropped because nobody waits for
// it any more ends in a `CancelledError`, which callers tell apart by its type.

/** The message of every cancelled job or synthesis. */
export const cancelledText = 'cancelled';

/** A failed native command: `message` is the native side's text unchanged. */
export class CommandError extends Error {
  /**
   * @param {string} command the command or shell operation that failed, e.g. "read_file"
   * @param {string} message the native side's text
   */
  constructor(command, message) {
    super(message);
    this.name = 'CommandError';
    /** The command or shell operation that failed. */
    this.command = command;
  }
}

/** Work dropped before it ran: a cleared job, a synthesis of a stopped reading. */
export class CancelledError extends Error {
  constructor() {
    super(cancelledText);
    this.name = 'CancelledError';
  }
}

/** Whether a failure's text names the network: "network" or "http" in any letter case. */
export function namesNetwork(text) {
  return /network|http/i.test(String(text ?? ''));
}
