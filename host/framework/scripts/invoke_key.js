// The bridge's internal object. The framework puts this launch's invoke key and the web view's labels
// in place of the two markers (as JSON) and adds the script to the top frame of its own pages,
// ahead of every other page script, so the key lives only in this closure.
(function () {
  'use strict';
  const key = __INVOKE_KEY_MARKER__;
  const metadata = __LABELS_MARKER__;
  if (Object.prototype.hasOwnProperty.call(window, '__KORVANE_INTERNALS__')) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.korvane;
  if (!handler) return;
  // Taken now, before any page script runs, so later changes to the page's globals do not reach
  // the calls.
  const post = handler.postMessage.bind(handler);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const fetchResource = window.fetch.bind(window);
  const arrayBufferOf = Function.prototype.call.bind(Response.prototype.arrayBuffer);
  const textOf = Function.prototype.call.bind(Response.prototype.text);
  const hasOwn = Function.prototype.call.bind(Object.prototype.hasOwnProperty);
  const Bytes = Uint8Array;
  const sliceOf = Function.prototype.call.bind(Uint8Array.prototype.subarray);
  const callbacks = new Map();
  // Byte arguments up to this size travel inline, as base64 in the call message; larger ones are
  // sent after the call as raw request bodies of this size each (the host holds the same sizes).
  const LARGEST_INLINE_BYTES = 64 * 1024;
  const UPLOAD_SLICE = 1024 * 1024;

  function newCallbackId() {
    const word = new Uint32Array(1);
    do {
      crypto.getRandomValues(word);
    } while (word[0] === 0 || callbacks.has(word[0]));
    return word[0];
  }

  function transformCallback(callback, once) {
    const id = newCallbackId();
    callbacks.set(id, { callback: callback || function () {}, once: once === true });
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  function toBase64(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(text);
  }

  // A byte answer, or a large answer's text, waits at an address of the page's own scheme and
  // arrives as one response body, without a copy in the host's script context.
  function fetchBody(address, init, read, failure) {
    return fetchResource(String(address), init)
      .then(function (response) {
        if (!response.ok) throw response.status;
        return read(response);
      })
      .then(undefined, function () {
        throw failure;
      });
  }

  const ANSWER_GONE = 'the answer\'s bytes are gone';
  const NOT_SENT = 'the call\'s bytes could not be sent';

  // A byte argument goes as raw bodies of requests to the page's own scheme, one slice each, to
  // the address the host gave for the next slice; the answer to the last one is the call's.
  function upload(address, bytes, offset) {
    const end = Math.min(offset + UPLOAD_SLICE, bytes.length);
    const init = { method: 'POST', body: sliceOf(bytes, offset, end), cache: 'no-store' };
    return fetchBody(address, init, textOf, NOT_SENT).then(function (text) {
      return settle(parse(text), bytes, end);
    });
  }

  function settle(answer, bytes, offset) {
    if (bytes && hasOwn(answer, 'upload')) return upload(answer.upload, bytes, offset);
    return unpack(answer);
  }

  function unpack(answer) {
    if (hasOwn(answer, 'err')) throw answer.err;
    const fetched = { cache: 'no-store' };
    if (hasOwn(answer, 'fetch')) {
      return fetchBody(answer.fetch, fetched, arrayBufferOf, ANSWER_GONE);
    }
    if (hasOwn(answer, 'answerAt')) {
      return fetchBody(answer.answerAt, fetched, textOf, ANSWER_GONE).then(function (text) {
        return unpack(parse(text));
      });
    }
    return answer.ok;
  }

  function headerObject(headers) {
    if (!headers) return undefined;
    const entries =
      typeof headers.entries === 'function' && !(headers instanceof Array)
        ? Array.from(headers.entries())
        : Object.entries(headers);
    const out = {};
    for (const [name, value] of entries) out[String(name)] = String(value);
    return out;
  }

  // The bytes of a byte argument (a view of the caller's own), or null for any other argument.
  function bytesOf(args) {
    if (args instanceof ArrayBuffer) return new Bytes(args);
    if (ArrayBuffer.isView(args)) return new Bytes(args.buffer, args.byteOffset, args.byteLength);
    if (Array.isArray(args)) return Bytes.from(args);
    return null;
  }

  function invoke(cmd, args, options) {
    const message = { key: key, cmd: String(cmd) };
    let uploading = null;
    const bytes = bytesOf(args);
    if (bytes && bytes.length > LARGEST_INLINE_BYTES) {
      // A copy: the call sends the bytes as they are now, whatever the caller does with its own.
      uploading = new Bytes(bytes);
      message.upload = uploading.length;
    } else if (bytes) {
      message.bytes = toBase64(bytes);
    } else if (args !== undefined && args !== null) {
      message.args = args;
    }
    const headers = headerObject(options && options.headers);
    if (headers) message.headers = headers;
    let text;
    try {
      text = stringify(message);
    } catch (error) {
      return Promise.reject(String(error));
    }
    return post(text).then(
      function (reply) {
        return settle(parse(reply), uploading, 0);
      },
      function (error) {
        throw String(error && error.message !== undefined ? error.message : error);
      });
  }

  // The host's messages for a page callback arrive here as JSON text.
  function deliver(id, payload) {
    const entry = callbacks.get(id);
    if (!entry) return;
    if (entry.once) callbacks.delete(id);
    let value;
    try {
      value = parse(payload);
    } catch (error) {
      return;
    }
    entry.callback(value);
  }

  const frozenMetadata = Object.freeze({
    currentWindow: Object.freeze({ label: metadata.window }),
    currentWebview: Object.freeze({ windowLabel: metadata.window, label: metadata.webview }),
  });
  Object.defineProperty(window, '__KORVANE_INTERNALS__', {
    value: Object.freeze({
      invoke: invoke,
      transformCallback: transformCallback,
      unregisterCallback: unregisterCallback,
      metadata: frozenMetadata,
      __deliver: deliver,
    }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
  Object.defineProperty(window, '__KORVANE_METADATA__', {
    value: frozenMetadata,
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
