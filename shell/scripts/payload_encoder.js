// The payload encoder: bytes travel as they are, everything else as JSON.
// It runs in the page's world, since it calls the page's own hook. One
// expression, inserted into the page world's script as it is.
(function (payload) {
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
})
