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

  // What the bridge's world said it would not send, while a hand-over is
  // being dispatched (it answers at once); null when it took the call.
  let notSent = null;
  function toBridgeWorld(detail) {
    const outer = notSent;
    notSent = null;
    apply(dispatchEvent, document, [new NativeCustomEvent('kestrovia-bridge-request', { detail })]);
    const refused = notSent;
    notSent = outer;
    return refused;
  }

  function sendMessage(message) {
    const { cmd, callback, error, payload, options } = message;
    if (schemeWorks) {
      const { contentType, data } = encodePayload(payload);
      apply(mapSet, unanswered, [callback, message]);
      const refused = toBridgeWorld({
        kind: 'scheme', cmd, callback, error, contentType, data,
        headers: assign({}, options && options.headers),
      });
      if (refused !== null) {
        apply(mapDelete, unanswered, [callback]);
        runCallback(error, refused);
      }
    } else {
      const fallback = assign({}, options, { customProtocolIpcBlocked: true });
      const { data } = encodePayload({ cmd, callback, error, options: fallback, payload });
      const refused = toBridgeWorld({ kind: 'message', text: data });
      if (refused !== null) runCallback(error, refused);
    }
  }

  apply(addEventListener, document, ['kestrovia-bridge-answer', (event) => {
    const answer = apply(detailOf, event, []);
    if (answer === null || typeof answer !== 'object') return;
    if (typeof answer.notSent === 'string') {
      notSent = answer.notSent;
      return;
    }
    const message = apply(mapGet, unanswered, [answer.callback]);
    apply(mapDelete, unanswered, [answer.callback]);
    if (answer.resend === true) {
      schemeWorks = false;
      if (message) sendMessage(message);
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
    sendMessage({ cmd, callback, error, payload, options });
  }));
  fixed('postMessage', sendMessage);
  fixed('channelFetchCommand', channelFetchCommand);
  fixed('bridgePattern', Object.freeze({ pattern: 'brownfield' }));
  defineProperty(window, '__KESTROVIA_INTERNALS__',
    { value: internals, writable: false, configurable: false, enumerable: false });
})();
