// The bridge's sending half. It runs in a script world of the shell's own, so
// nothing of the page's world can reach it: not the key, not the built-ins
// used here, not the page-message handler. What comes from the page's world
// is a CustomEvent's detail, cloned into this world's own objects, and is
// checked as untrusted data; nothing from there is ever called here.
(function () {
  'use strict';
  const invokeKey = __KESTROVIA_INVOKE_KEY__;
  const osName = __KESTROVIA_OS_NAME__;
  const maxMessageBytes = __KESTROVIA_MAX_PAGE_MESSAGE_BYTES__;
  const messageBudget = __KESTROVIA_PAGE_MESSAGE_BUDGET__;
  // The document this world was made for. Its address is what the shell
  // judges a page message by: a document's address can change only within
  // its origin, and the page's world cannot reach this one to write another.
  const ownDocument = document;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const pageMessages = handlers && handlers.kestroviaIpc;
  const invokeBase = osName === 'windows' ? 'http://kestrovia-ipc.localhost/' : 'kestrovia-ipc://localhost/';
  let schemeWorks = true;
  const ownHeaders = new Set(['content-type', 'kestrovia-callback', 'kestrovia-error', 'kestrovia-invoke-key']);
  const notPlainData = 'a command request that is not plain data was not sent';

  const isId = (value) => Number.isInteger(value) && value >= 0 && value <= 0xffffffff;
  const isPlainObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
  // An exception of this world by its name and message; one of the page's
  // (a getter that threw while a detail was cloned) is never read here.
  const describe = (reason) => (reason instanceof Error ? reason.name + ': ' + reason.message
    : 'an exception from the page');

  function toPageWorld(detail) {
    document.dispatchEvent(new CustomEvent('kestrovia-bridge-answer', { detail }));
  }

  // A call this world will not send (malformed, a payload the engine could
  // not clone into this world, a step that threw) is named back at once, by
  // its place in the batch (none when the batch as a whole could not be
  // read), while the batch is still being dispatched; the page world fails
  // it with this text.
  function notSent(text, index) {
    console.error('[Kestrovia] ' + text);
    toPageWorld({ notSent: text, index });
  }

  // A call that was sent and will get no answer from the shell fails with
  // `text`.
  function failSent(callback, error, text) {
    toPageWorld({ callback, id: error, value: text });
  }

  // The body as fetch takes it, or undefined when the page handed over
  // something else.
  function bodyOf(contentType, data) {
    if (contentType === 'application/json') return typeof data === 'string' ? data : undefined;
    if (contentType !== 'application/octet-stream') return undefined;
    if (data instanceof ArrayBuffer || ArrayBuffer.isView(data) || Array.isArray(data)) return data;
    return undefined;
  }

  function sendByScheme(request, index) {
    const { cmd, callback, error, contentType } = request;
    const body = bodyOf(contentType, request.data);
    if (typeof cmd !== 'string' || !isId(callback) || !isId(error) || body === undefined) {
      return notSent('a malformed command request was not sent', index);
    }
    if (!schemeWorks) {
      toPageWorld({ callback, resend: true });
      return;
    }
    // The page's headers, less any of the names the bridge sets itself.
    const headers = {};
    if (isPlainObject(request.headers)) {
      for (const name of Object.keys(request.headers)) {
        const value = request.headers[name];
        if (typeof value === 'string' && !ownHeaders.has(name.toLowerCase())) headers[name] = value;
      }
    }
    headers['Content-Type'] = contentType;
    headers['Kestrovia-Callback'] = String(callback);
    headers['Kestrovia-Error'] = String(error);
    headers['Kestrovia-Invoke-Key'] = invokeKey;
    fetch(invokeBase + encodeURIComponent(cmd), { method: 'POST', body, headers })
      .then((response) => {
        const id = response.headers.get('Kestrovia-Response') === 'ok' ? callback : error;
        const type = (response.headers.get('Content-Type') || '').split(',')[0];
        const value = type === 'application/json' ? response.text().then(JSON.parse)
          : type === 'text/plain' ? response.text() : response.arrayBuffer();
        return value.then((answer) => ({ callback, id, value: answer }));
      })
      .then(toPageWorld, (reason) => {
        console.warn('[Kestrovia] the invoke scheme failed, falling back to page messages', String(reason));
        schemeWorks = false;
        toPageWorld({ callback, resend: true });
      });
  }

  // A text's length in UTF-8, as the shell counts it. A lone surrogate
  // counts as the three bytes of the character that replaces it. Most
  // messages are ASCII throughout, which the search tells at native speed;
  // counting starts at the first character that is not.
  const firstNonAscii = /[^\x00-\x7f]/;
  function utf8Length(text) {
    const length = text.length;
    let bytes = length;
    for (let i = text.search(firstNonAscii); i >= 0 && i < length; i++) {
      const unit = text.charCodeAt(i);
      if (unit < 0x80) continue;
      if (unit < 0x800) {
        bytes += 1;
      } else if (unit >= 0xd800 && unit < 0xdc00 && (text.charCodeAt(i + 1) & 0xfc00) === 0xdc00) {
        bytes += 2;
        i++;
      } else {
        bytes += 2;
      }
    }
    return bytes;
  }

  // Page messages posted and not yet answered stay within messageBudget
  // bytes (one always goes); the rest wait here, in order.
  const waiting = [];
  let waitingFrom = 0;
  let inFlight = 0;

  function postWaiting() {
    while (waitingFrom < waiting.length) {
      const next = waiting[waitingFrom];
      if (inFlight > 0 && inFlight + next.size > messageBudget) {
        if (waitingFrom > 1024 && waitingFrom * 2 > waiting.length) {
          waiting.splice(0, waitingFrom);
          waitingFrom = 0;
        }
        return;
      }
      waiting[waitingFrom++] = undefined;
      post(next);
    }
    waiting.length = waitingFrom = 0;
  }

  function post({ message, size, callback, error }) {
    inFlight += size;
    let replied;
    try {
      replied = pageMessages.postMessage(message);
    } catch (reason) {
      inFlight -= size;
      failSent(callback, error, 'the page message was not sent: ' + describe(reason));
      return;
    }
    Promise.resolve(replied).then((reply) => {
      // The shell replies to every message it reads: no reply means it
      // dropped the message.
      if (typeof reply !== 'string') return failSent(callback, error, 'the shell did not answer the command request');
      const answer = JSON.parse(reply);
      toPageWorld({ callback, id: answer.success ? callback : error, value: answer.value });
    }, (reason) => {
      // The shell could not read the message: the reading error goes to
      // this frame's console, and fails the call.
      const text = reason instanceof Error ? reason.message : String(reason);
      console.error(JSON.stringify(text));
      failSent(callback, error, text);
    }).catch((reason) => failSent(callback, error, 'the answer could not be read: ' + describe(reason)))
      .finally(() => {
        inFlight -= size;
        postWaiting();
      });
  }

  function sendByPageMessage(text, index) {
    if (typeof text !== 'string') return notSent(notPlainData, index);
    if (!pageMessages) return notSent('this frame has no page-message channel; the request was not sent', index);
    let envelope;
    try {
      envelope = JSON.parse(text);
    } catch (reason) {
      return notSent('a page message that is not JSON was not sent: ' + describe(reason), index);
    }
    if (!isPlainObject(envelope) || !isId(envelope.callback) || !isId(envelope.error)) {
      return notSent('a page message without its callback ids was not sent', index);
    }
    const { callback, error } = envelope;
    envelope.__kestroviaInvokeKey = invokeKey;
    envelope.__kestroviaPageAddress = ownDocument.URL;
    let message;
    try {
      message = JSON.stringify(envelope);
    } catch (reason) {
      return notSent('a page message could not be written: ' + describe(reason), index);
    }
    // The message as posted: writing it again can make it longer than the
    // page's text (a lone surrogate becomes a six-character escape).
    const size = utf8Length(message);
    if (size > maxMessageBytes) {
      return notSent('a page message of ' + size + ' bytes is over the limit of ' +
        maxMessageBytes + '; it was not sent', index);
    }
    waiting.push({ message, size, callback, error });
    postWaiting();
  }

  // A batch of requests. Reading the detail clones it into this world, which
  // can throw (a getter of the page's); so can any step of a request. Each
  // is caught, so that every call of the batch settles.
  document.addEventListener('kestrovia-bridge-request', (event) => {
    let requests;
    try {
      requests = event.detail;
    } catch (reason) {
      return notSent(notPlainData + ': ' + describe(reason));
    }
    if (!Array.isArray(requests)) return notSent(notPlainData);
    for (let index = 0; index < requests.length; index++) {
      try {
        const request = requests[index];
        if (isPlainObject(request) && request.kind === 'scheme') sendByScheme(request, index);
        else if (isPlainObject(request) && request.kind === 'message') sendByPageMessage(request.text, index);
        else notSent(notPlainData, index);
      } catch (reason) {
        notSent('a command request was not sent: ' + describe(reason), index);
      }
    }
  });
})();
