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
  const handlers = window.webkit && window.webkit.messageHandlers;
  const pageMessages = handlers && handlers.kestroviaIpc;
  const invokeBase = osName === 'windows' ? 'http://kestrovia-ipc.localhost/' : 'kestrovia-ipc://localhost/';
  let schemeWorks = true;
  const ownHeaders = new Set(['content-type', 'kestrovia-callback', 'kestrovia-error', 'kestrovia-invoke-key']);

  const isId = (value) => Number.isInteger(value) && value >= 0 && value <= 0xffffffff;
  const isPlainObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

  function toPageWorld(detail) {
    document.dispatchEvent(new CustomEvent('kestrovia-bridge-answer', { detail }));
  }

  // A call this world will not post to the invoke scheme (malformed, or a
  // payload the engine could not clone into this world) is named back at
  // once, by its place in the batch (none when the batch as a whole could
  // not be cloned), while the batch is still being dispatched; the page world
  // fails it, as a malformed post would be answered. A page message that
  // cannot be sent gets only the console error, as one the shell cannot read.
  function notSent(text, index) {
    console.error('[Kestrovia] ' + text);
    toPageWorld({ notSent: text, index });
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

  function sendByPageMessage(text) {
    if (typeof text !== 'string' || !pageMessages) return;
    // UTF-16 units: a bound below the shell's, which counts UTF-8 bytes.
    if (text.length > maxMessageBytes) {
      console.error('[Kestrovia] a page message of ' + text.length +
        ' characters is over the limit of ' + maxMessageBytes + '; it was not sent');
      return;
    }
    let envelope;
    try {
      envelope = JSON.parse(text);
    } catch (reason) {
      console.error('[Kestrovia] a page message that is not JSON was not sent: ' + String(reason));
      return;
    }
    if (!isPlainObject(envelope) || !isId(envelope.callback) || !isId(envelope.error)) {
      console.error('[Kestrovia] a page message without its callback ids was not sent');
      return;
    }
    const { callback, error } = envelope;
    envelope.__kestroviaInvokeKey = invokeKey;
    let message;
    try {
      message = JSON.stringify(envelope);
    } catch (reason) {
      console.error('[Kestrovia] a page message could not be written: ' + String(reason));
      return;
    }
    pageMessages.postMessage(message).then((reply) => {
      // No reply: the shell dropped the message.
      if (typeof reply !== 'string') return;
      const answer = JSON.parse(reply);
      toPageWorld({ callback, id: answer.success ? callback : error, value: answer.value });
    }, (reason) => console.error(reason && reason.message ? reason.message : String(reason)));
  }

  // A batch of requests: null when the page's detail could not be cloned
  // into this world.
  document.addEventListener('kestrovia-bridge-request', (event) => {
    const requests = event.detail;
    const notPlainData = 'a command request that is not plain data was not sent';
    if (!Array.isArray(requests)) return notSent(notPlainData);
    for (let index = 0; index < requests.length; index++) {
      const request = requests[index];
      if (isPlainObject(request) && request.kind === 'scheme') sendByScheme(request, index);
      else if (isPlainObject(request) && request.kind === 'message') sendByPageMessage(request.text);
      else notSent(notPlainData, index);
    }
  });
})();
