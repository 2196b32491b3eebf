#include "shell/bridge_script.hpp"

#include <nlohmann/json.hpp>

#include "base/fatal.hpp"

namespace kestrovia::shell {
namespace {

// Runs before the page's own scripts in every frame. The internals object is
// a fixed, non-configurable property so a page cannot swap it out.
constexpr std::string_view internals_script = R"js((function () {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__KESTROVIA_INTERNALS__')) return;
  const callbacks = new Map();
  let lastId = 0;
  const internals = {};
  const fixed = (name, value) =>
    Object.defineProperty(internals, name, { value, writable: false, configurable: false, enumerable: true });
  function registerCallback(callback, once) {
    do { lastId = (lastId + 1) >>> 0; } while (lastId === 0 || callbacks.has(lastId));
    const id = lastId;
    callbacks.set(id, (data) => { if (once) callbacks.delete(id); return callback && callback(data); });
    return id;
  }
  fixed('registerCallback', registerCallback);
  fixed('unregisterCallback', (id) => callbacks.delete(id));
  fixed('runCallback', (id, data) => {
    const callback = callbacks.get(id);
    if (callback) callback(data);
    else console.warn('[Kestrovia] no callback is waiting under id ' + id);
  });
  fixed('invoke', (cmd, payload = {}, options) => new Promise((resolve, reject) => {
    const callback = registerCallback((value) => { resolve(value); callbacks.delete(error); }, true);
    const error = registerCallback((value) => { reject(value); callbacks.delete(callback); }, true);
    internals.postMessage({ cmd, callback, error, payload, options });
  }));
  fixed('bridgePattern', Object.freeze({ pattern: 'brownfield' }));
  Object.defineProperty(window, '__KESTROVIA_INTERNALS__',
    { value: internals, writable: false, configurable: false, enumerable: false });
})();
)js";

// The payload encoder: bytes travel as they are, everything else as JSON.
constexpr std::string_view payload_encoder = R"js(function (payload) {
    if (payload instanceof ArrayBuffer || ArrayBuffer.isView(payload) || Array.isArray(payload)) {
      return { contentType: 'application/octet-stream', data: payload };
    }
    const data = JSON.stringify(payload, (_key, value) => {
      if (value instanceof Map) return Object.fromEntries(value.entries());
      if (value instanceof Uint8Array) return Array.from(value);
      if (value instanceof ArrayBuffer) return Array.from(new Uint8Array(value));
      if (value !== null && typeof value === 'object' && typeof value.__KESTROVIA_TO_IPC__ === 'function') {
        return value.__KESTROVIA_TO_IPC__();
      }
      return value;
    });
    return { contentType: 'application/json', data };
  })js";

// The built-ins it uses are taken before any page script runs, so a page
// that replaces fetch or JSON later never sees the key.
constexpr std::string_view bridge_template = R"js((function () {
  'use strict';
  const encodePayload = __KESTROVIA_PAYLOAD_ENCODER__;
  const osName = __KESTROVIA_OS_NAME__;
  const channelFetchCommand = __KESTROVIA_CHANNEL_FETCH_COMMAND__;
  const internals = window.__KESTROVIA_INTERNALS__;
  const invokeKey = __KESTROVIA_INVOKE_KEY__;
  if (!internals || Object.prototype.hasOwnProperty.call(internals, 'postMessage')) return;
  const nativeFetch = window.fetch.bind(window);
  const parseJson = JSON.parse;
  const encodeComponent = encodeURIComponent;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const pageMessages = handlers && handlers.kestroviaIpc;
  const invokeBase = osName === 'windows' ? 'http://kestrovia-ipc.localhost/' : 'kestrovia-ipc://localhost/';
  let schemeWorks = true;

  function sendMessage(message) {
    const { cmd, callback, error, payload, options } = message;
    if (schemeWorks) {
      const { contentType, data } = encodePayload(payload);
      const headers = Object.assign({}, options && options.headers, {
        'Content-Type': contentType,
        'Kestrovia-Callback': String(callback),
        'Kestrovia-Error': String(error),
        'Kestrovia-Invoke-Key': invokeKey,
      });
      nativeFetch(invokeBase + encodeComponent(cmd), { method: 'POST', body: data, headers })
        .then((response) => {
          const target = response.headers.get('Kestrovia-Response') === 'ok' ? callback : error;
          const type = (response.headers.get('Content-Type') || '').split(',')[0];
          const body = type === 'application/json' ? response.text().then(parseJson)
            : type === 'text/plain' ? response.text() : response.arrayBuffer();
          return body.then((value) => () => internals.runCallback(target, value));
        })
        .then((deliver) => deliver(), (reason) => {
          console.warn('[Kestrovia] the invoke scheme failed, falling back to page messages', reason);
          schemeWorks = false;
          sendMessage(message);
        });
    } else if (pageMessages) {
      const fallback = Object.assign({}, options, { customProtocolIpcBlocked: true });
      const envelope = { cmd, callback, error, options: fallback, payload };
      envelope.__kestroviaInvokeKey = invokeKey;
      const { data } = encodePayload(envelope);
      pageMessages.postMessage(data);
    }
  }

  Object.defineProperty(internals, 'postMessage',
    { value: sendMessage, writable: false, configurable: false, enumerable: true });
  Object.defineProperty(internals, 'channelFetchCommand',
    { value: channelFetchCommand, writable: false, configurable: false, enumerable: true });
})();
)js";

void replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
    for (std::size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size())) {
        text.replace(at, placeholder.size(), value);
    }
}

}  // namespace

std::string wrap_json_text(std::string_view value) {
    std::string json;
    try {
        json = nlohmann::json(std::string(value)).dump();
    } catch (const nlohmann::json::exception& e) {
        base::fatal(std::string("a value cannot be written as JSON: ") + e.what());
    }
    std::string wrapped = "JSON.parse('";
    for (const char c : json) {
        if (c == '\\' || c == '\'') {
            wrapped += '\\';
        }
        wrapped += c;
    }
    wrapped += "')";
    return wrapped;
}

std::string render_bridge_script(const InvokeKey& key) {
    std::string script(bridge_template);
    replace_all(script, "__KESTROVIA_PAYLOAD_ENCODER__", payload_encoder);
    replace_all(script, "__KESTROVIA_OS_NAME__", wrap_json_text(operating_system_name));
    replace_all(script, "__KESTROVIA_CHANNEL_FETCH_COMMAND__",
                wrap_json_text(channel_fetch_command));
    replace_all(script, "__KESTROVIA_INVOKE_KEY__", wrap_json_text(key.text));
    return script;
}

std::string_view page_internals_script() {
    return internals_script;
}

}  // namespace kestrovia::shell
