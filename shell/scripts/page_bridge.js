// The page's side of the invoke bridge: the internals object that page code
// calls, its callbacks and the payload encoder. It holds no key. Each encoded
// message goes as plain data (a CustomEvent's detail, cloned between worlds)
// to the bridge's own script world, which adds the key, sends it and hands
// the answer back here the same way.
(function () {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__KESTROVIA_INTERNALS__')) return;
  // Taken before any page script runs, so that a page which replaces them
  // later cannot break the bridge's plumbing by accident.
  const apply = Reflect.apply;
  const defineProperty = Object.defineProperty;
  const assign = Object.assign;
  const dispatchEvent = EventTarget.prototype.dispatchEvent;
  const addEventListener = EventTarget.prototype.addEventListener;
  const detailOf = Object.getOwnPropertyDescriptor(CustomEvent.prototype, 'detail').get;
  const NativeCustomEvent = CustomEvent;
  const enqueue = queueMicrotask;
  const push = Array.prototype.push;
  const isInteger = Number.isInteger;
  const NativeMap = Map;
  const mapGet = Map.prototype.get;
  const mapSet = Map.prototype.set;
  const mapHas = Map.prototype.has;
  const mapDelete = Map.prototype.delete;
  const warn = console.warn;
  const encodePayload = __KESTROVIA_PAYLOAD_ENCODER__;
  const channelFetchCommand = __KESTROVIA_CHANNEL_FETCH_COMMAND__;

  const callbacks = new NativeMap();
  // Messages sent by the invoke scheme, until answered: one that the scheme
  // could not carry is encoded again and sent by page message.
  const unanswered = new NativeMap();
  let lastId = 0;
  let schemeWorks = true;
  const internals = {};
  const fixed = (name, value) =>
    defineProperty(internals, name, { value, writable: false, configurable: false, enumerable: true });

  function registerCallback(callback, once) {
    do { lastId = (lastId + 1) >>> 0; } while (lastId === 0 || apply(mapHas, callbacks, [lastId]));
    const id = lastId;
    apply(mapSet, callbacks, [id, (data) => {
      if (once) apply(mapDelete, callbacks, [id]);
      return callback && callback(data);
    }]);
    return id;
  }

  function runCallback(id, data) {
    const callback = apply(mapGet, callbacks, [id]);
    if (callback) callback(data);
    else apply(warn, console, ['[Kestrovia] no callback is waiting under id ' + id]);
  }

  // Hand-overs made in one turn of the page's code cross together, as one
  // event at the end of the turn: one crossing that carries many calls
  // costs far less than a crossing for each.
  let queue = null;
  let queueErrors = null;
  // What the bridge's world said it would not send while a batch was being
  // dispatched (it answers at once): [index or undefined, text] pairs.
  let refusals = null;

  function handOver(detail, error) {
    if (queue === null) {
      queue = [];
      queueErrors = [];
      enqueue(flush);
    }
    apply(push, queue, [detail]);
    apply(push, queueErrors, [error]);
  }

  function flush() {
    const details = queue;
    const errors = queueErrors;
    queue = queueErrors = null;
    toBridgeWorld(details, errors);
  }

  function toBridgeWorld(details, errors) {
    const outer = refusals;
    refusals = [];
    apply(dispatchEvent, document, [new NativeCustomEvent('kestrovia-bridge-request', { detail: details })]);
    const refused = refusals;
    refusals = outer;
    for (let i = 0; i < refused.length; i++) {
      const index = refused[i][0];
      const text = refused[i][1];
      if (index === undefined) {
        // None of the batch was taken (a payload in it could not be cloned
        // into the bridge's world): each goes again alone, and only that one
        // fails.
        if (details.length === 1) fail(details[0], errors[0], text);
        else for (let j = 0; j < details.length; j++) toBridgeWorld([details[j]], [errors[j]]);
        return;
      }
      if (index < details.length) fail(details[index], errors[index], text);
    }
  }

  // A page callback that throws is reported, and the rest of the batch is
  // still failed.
  function fail(detail, error, text) {
    if (detail.kind === 'scheme') apply(mapDelete, unanswered, [detail.callback]);
    try {
      runCallback(error, text);
    } catch (reason) {
      enqueue(() => { throw reason; });
    }
  }

  // Throws what the page's own payload or options throw while they are
  // encoded; then nothing of the call is kept here.
  function sendMessage(message) {
    const { cmd, callback, error, payload, options } = message;
    if (schemeWorks) {
      const { contentType, data } = encodePayload(payload);
      const headers = assign({}, options && options.headers);
      apply(mapSet, unanswered, [callback, message]);
      handOver({ kind: 'scheme', cmd, callback, error, contentType, data, headers }, error);
    } else {
      const fallback = assign({}, options, { customProtocolIpcBlocked: true });
      const { data } = encodePayload({ cmd, callback, error, options: fallback, payload });
      handOver({ kind: 'message', text: data }, error);
    }
  }

  apply(addEventListener, document, ['kestrovia-bridge-answer', (event) => {
    const answer = apply(detailOf, event, []);
    if (answer === null || typeof answer !== 'object') return;
    if (typeof answer.notSent === 'string') {
      const index = answer.index;
      if (refusals !== null && (index === undefined || (isInteger(index) && index >= 0))) {
        apply(push, refusals, [[index, answer.notSent]]);
      }
      return;
    }
    const message = apply(mapGet, unanswered, [answer.callback]);
    apply(mapDelete, unanswered, [answer.callback]);
    if (answer.resend === true) {
      schemeWorks = false;
      if (!message) return;
      try {
        sendMessage(message);
      } catch (reason) {
        fail({ kind: 'message' }, message.error, reason);
      }
      return;
    }
    runCallback(answer.id, answer.value);
  }]);

  fixed('registerCallback', registerCallback);
  fixed('unregisterCallback', (id) => apply(mapDelete, callbacks, [id]));
  fixed('runCallback', runCallback);
  fixed('invoke', (cmd, payload = {}, options) => new Promise((resolve, reject) => {
    const callback = registerCallback((value) => { resolve(value); apply(mapDelete, callbacks, [error]); }, true);
    const error = registerCallback((value) => { reject(value); apply(mapDelete, callbacks, [callback]); }, true);
    try {
      sendMessage({ cmd, callback, error, payload, options });
    } catch (reason) {
      apply(mapDelete, callbacks, [callback]);
      apply(mapDelete, callbacks, [error]);
      reject(reason);
    }
  }));
  fixed('postMessage', sendMessage);
  fixed('channelFetchCommand', channelFetchCommand);
  fixed('bridgePattern', Object.freeze({ pattern: 'brownfield' }));
  defineProperty(window, '__KESTROVIA_INTERNALS__',
    { value: internals, writable: false, configurable: false, enumerable: false });
})();
