#include "app/page_script.h"

#include "app/app_identity.h"

namespace pagora {

namespace {

// Placeholders, filled with JSON string literals.
constexpr std::string_view kTemplate = R"JS((() => {
  'use strict';
  const key = @KEY@;
  const commandBase = @COMMANDS@;
  const shellBase = @SHELL@;
  const keyHeader = @KEYHEADER@;
  const answerHeader = @ANSWERHEADER@;
  const fileDelivered = @FILEDELIVERED@;
  const send = window.fetch.bind(window);
  const listeners = new Map();

  // A file answer's bytes arrive apart from the answer itself: the web view's
  // own process copies them, piece by piece, into the buffer kept here under
  // the request's answer id, and then says they are all in (end) or why they
  // are not (fail). The program answers the request as it hands the file
  // over, so the answer may come before the bytes or after them; the page
  // takes the bytes once both have come. Only a page whose process has that
  // part of the program (it sets __PAGORA_PAGE_PART__) sends an answer id;
  // any other gets the bytes in the answer.
  const files = new Map();
  let lastAnswer = 0;
  function fileFor(id) {
    let file = files.get(id);
    if (!file) {
      const settled = Promise.withResolvers();
      // Failures before the answer has come are taken when it comes.
      settled.promise.catch(() => {});
      file = { bytes: null, settled };
      files.set(id, file);
    }
    return file;
  }
  const fileReceiver = Object.freeze({
    begin(id, size) {
      fileFor(id).bytes = new Uint8Array(size);
    },
    piece(id, at, bytes) {
      const target = files.get(id)?.bytes;
      if (target) target.set(bytes, at);
    },
    end(id) {
      const file = files.get(id);
      if (file?.bytes) file.settled.resolve(file.bytes.buffer);
      else fileFor(id).settled.reject('the file did not reach the page');
    },
    fail(id, reason) {
      fileFor(id).settled.reject(String(reason));
    },
  });

  async function post(url, body, headers, answer) {
    let response;
    try {
      response = await send(url, { method: 'POST', body, headers });
    } catch (error) {
      files.delete(answer);
      throw String(error && error.message ? error.message : error);
    }
    if (!response.ok) {
      files.delete(answer);
      throw await response.text();
    }
    const type = response.headers.get('Content-Type') || '';
    if (type.startsWith(fileDelivered)) {
      try {
        return await fileFor(answer).settled.promise;
      } finally {
        files.delete(answer);
      }
    }
    if (type.startsWith('application/octet-stream')) return response.arrayBuffer();
    const text = await response.text();
    return text === '' ? null : JSON.parse(text);
  }

  function invoke(command, args, headers) {
    const sent = {};
    if (headers && typeof headers === 'object') {
      for (const [name, value] of Object.entries(headers)) sent[name] = String(value);
    }
    let body;
    if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
      body = args;
      sent['Content-Type'] = 'application/octet-stream';
    } else if (args !== undefined) {
      body = JSON.stringify(args);
      sent['Content-Type'] = 'application/json';
    }
    sent[keyHeader] = key;
    let answer;
    if (window.__PAGORA_PAGE_PART__ === true) {
      answer = ++lastAnswer;
      sent[answerHeader] = String(answer);
    }
    return post(commandBase + encodeURIComponent(String(command)), body, sent, answer);
  }

  function shell(operation, args) {
    const sent = { 'Content-Type': 'application/json' };
    sent[keyHeader] = key;
    const body = args === undefined ? undefined : JSON.stringify(args);
    return post(shellBase + encodeURIComponent(String(operation)), body, sent);
  }

  function listen(event, handler) {
    const name = String(event);
    if (!listeners.has(name)) listeners.set(name, new Set());
    const entry = (payload) => handler(payload);
    listeners.get(name).add(entry);
    return () => {
      const set = listeners.get(name);
      if (set) set.delete(entry);
    };
  }

  function deliver(event, payload) {
    const set = listeners.get(event);
    if (!set) return;
    for (const handler of [...set]) {
      try {
        handler(payload);
      } catch (error) {
        console.error(error);
      }
    }
  }

  // The web view's own process gives the system back what a closed book
  // freed, when the program's part there is present; it plans when itself.
  function releaseMemory() {
    const memory = window.__PAGORA_MEMORY__;
    if (memory && typeof memory.release === 'function') memory.release();
  }

  // A page turned in the open book: what the pages gone far behind freed is
  // given back once the reader keeps still.
  function pageTurned() {
    const memory = window.__PAGORA_MEMORY__;
    if (memory && typeof memory.turned === 'function') memory.turned();
  }

  Object.defineProperty(window, '__PAGORA_EVENT__', { value: deliver });
  Object.defineProperty(window, '__PAGORA_FILE__', { value: fileReceiver });
  Object.defineProperty(window, '__PAGORA__', {
    value: Object.freeze({ invoke, shell, listen, releaseMemory, pageTurned, platform: 'linux', version: @VERSION@ }),
    enumerable: true,
  });
})();
)JS";

void replace(std::string& text, std::string_view placeholder, const std::string& value) {
    const auto at = text.find(placeholder);
    if (at != std::string::npos) text.replace(at, placeholder.size(), value);
}

std::string literal(std::string_view text) { return nlohmann::json(std::string(text)).dump(); }

}  // namespace

std::string startup_script(std::string_view key) {
    std::string script(kTemplate);
    replace(script, "@KEY@", literal(key));
    replace(script, "@COMMANDS@", literal(std::string(kRequestScheme) + "://" + std::string(kCommandHost) + "/"));
    replace(script, "@SHELL@", literal(std::string(kRequestScheme) + "://" + std::string(kShellHost) + "/"));
    replace(script, "@KEYHEADER@", literal(kKeyHeader));
    replace(script, "@ANSWERHEADER@", literal(kAnswerHeader));
    replace(script, "@FILEDELIVERED@", literal(kFileDeliveredType));
    replace(script, "@VERSION@", literal(kVersion));
    return script;
}

std::string event_script(std::string_view event, const nlohmann::json& payload) {
    // U+2028/U+2029 are escaped by the dump with ensure_ascii, so the snippet
    // stays one valid script whatever the paths contain.
    return "window.__PAGORA_EVENT__ && window.__PAGORA_EVENT__(" + literal(event) + ", " +
           payload.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + ");";
}

}  // namespace pagora
