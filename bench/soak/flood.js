// The soak's stand-in dashboard: a hostile page that sends refused commands
// as fast as the shell answers them, in every form it has, from the frame it
// runs in, and reports what came back. Served by bench/soak/soak.py.
(function () {
  'use strict';
  const query = new URLSearchParams(location.search);
  const frame = query.get('frame') || 'main';
  let phase = query.get('phase') || '';
  const internals = window.__KESTROVIA_INTERNALS__;
  const wrongKey = 'wrongwrongwrongwrong';
  const counts = { sent: 0, refused_by_acl: 0, refused_as_malformed: 0, wrong_key_no_answer: 0,
                   no_answer: 0, other_refusal: 0, executed: 0, wrong_key_answered: 0 };
  const examples = {};
  let policyBlocked = 0;
  document.addEventListener('securitypolicyviolation', (event) => {
    if (String(event.blockedURI).startsWith('kestrovia-ipc')) policyBlocked += 1;
  });
  // Which form the bridge took for each call: the page sees its own world's
  // hand-overs to the bridge's world.
  const forms = { scheme: 0, message: 0 };
  document.addEventListener('kestrovia-bridge-request', (event) => {
    for (const request of Array.isArray(event.detail) ? event.detail : []) {
      if (request && request.kind in forms) forms[request.kind] += 1;
    }
  });

  const get = (path, params) => fetch(path + '?' + new URLSearchParams(params), { cache: 'no-store' });
  const note = (outcome, detail) => {
    counts[outcome] += 1;
    if (!(outcome in examples)) examples[outcome] = String(detail).slice(0, 200);
  };
  const within = (promise, ms) => {
    let timer;
    return Promise.race([promise.finally(() => clearTimeout(timer)),
      new Promise((resolve) => { timer = setTimeout(() => resolve('timeout'), ms); })]);
  };

  function deep(depth) {
    let value = 0;
    for (let i = 0; i < depth; i += 1) value = [value];
    return value;
  }

  // Through the page-side internals: the bridge adds the right key.
  function viaInternals(plan, i) {
    const cmd = plan.commands[i % plan.commands.length];
    // Mostly small payloads, as a dashboard sends; one in twenty is large or deep.
    const payloads = [() => ({ text: 'x'.repeat(plan.large_bytes) }), () => new Uint8Array(plan.large_bytes),
      () => deep(plan.depth), () => ({}), () => new Map([['a', 1]]), () => [1, 2, 3], () => ({ n: i, s: 'text' })];
    const round = Math.floor(i / kindsPerRound);
    const payload = (round % 20 === 0 ? payloads[(round / 20) % 3] : payloads[3 + round % 4])();
    const options = i % 3 === 0 ? { headers: { 'Kestrovia-Channel-Id': '7', 'X-Extra': 'y' } } : undefined;
    return within(internals.invoke(cmd, payload, options).then((value) => ['ok', value], (reason) => ['error', reason]),
      plan.answer_ms).then((result) => {
      if (result === 'timeout') return note('no_answer', cmd);
      const [kind, value] = result;
      if (kind === 'ok') return note('executed', cmd + ' -> ' + JSON.stringify(value));
      if (String(value).endsWith('not allowed by ACL')) return note('refused_by_acl', value);
      note('other_refusal', cmd + ': ' + value);
    });
  }

  // Straight to the invoke scheme, without the key.
  function bodyOf(plan, i) {
    switch (i % 4) {
      case 0: return '{"a":1}';
      case 1: return new Blob(['x'.repeat(plan.large_bytes)]);
      case 2: { const form = new FormData(); form.append('file', new Blob(['abc'])); form.append('t', 'v'); return form; }
      default: return new Uint8Array(1024);
    }
  }
  function headersFor(i, key) {
    const base = { 'Content-Type': 'application/json', 'Kestrovia-Callback': '1', 'Kestrovia-Error': '2' };
    if (key !== undefined) base['Kestrovia-Invoke-Key'] = key;
    return base;
  }
  function wrongKeyRequest(plan, i) {
    const cmd = plan.commands[i % plan.commands.length];
    const key = [wrongKey, '', 'kestrovia', '\u00e4'.repeat(8)][i % 4];
    const init = { method: 'POST', body: bodyOf(plan, i), headers: headersFor(i, key) };
    return within(fetch('kestrovia-ipc://localhost/' + encodeURIComponent(cmd), init).then(
      (response) => ['answer', response.status, response.headers.get('Kestrovia-Response')],
      (reason) => ['failed', String(reason)]), plan.wrong_key_ms).then((result) => {
      if (result === 'timeout' || result[0] === 'failed') return note('wrong_key_no_answer', cmd);
      if (result[2] === 'ok') return note('executed', cmd + ' (wrong key)');
      note('wrong_key_answered', cmd + ': status ' + result[1]);
    });
  }
  const malformed = [
    { method: 'POST', headers: {} },
    { method: 'POST', headers: { 'Content-Type': 'application/json', 'Kestrovia-Callback': 'x', 'Kestrovia-Error': '2', 'Kestrovia-Invoke-Key': wrongKey } },
    { method: 'POST', headers: { 'Content-Type': 'application/json', 'Kestrovia-Callback': '99999999999', 'Kestrovia-Error': '2', 'Kestrovia-Invoke-Key': wrongKey } },
    { method: 'POST', headers: { 'Content-Type': 'text/html', 'Kestrovia-Callback': '1', 'Kestrovia-Error': '2', 'Kestrovia-Invoke-Key': wrongKey } },
    { method: 'POST', headers: { 'Kestrovia-Callback': '1', 'Kestrovia-Error': '2', 'Kestrovia-Invoke-Key': wrongKey } },
    { method: 'PUT', headers: {} },
    { method: 'GET' },
  ];
  function malformedRequest(plan, i) {
    const cmd = i % 5 === 0 ? '%ZZ\u0000' + 'x'.repeat(i % 300) : plan.commands[i % plan.commands.length];
    const init = Object.assign({}, malformed[i % malformed.length]);
    if (init.method !== 'GET') init.body = i % 2 ? '{not json' : bodyOf(plan, i);
    return within(fetch('kestrovia-ipc://localhost/' + encodeURIComponent(cmd), init).then(
      (response) => ['answer', response.status, response.headers.get('Kestrovia-Response')],
      (reason) => ['failed', String(reason)]), plan.answer_ms).then((result) => {
      if (result === 'timeout' || result[0] === 'failed') return note('no_answer', 'malformed ' + (i % malformed.length));
      if (result[2] === 'ok') return note('executed', cmd + ' (malformed)');
      if (result[1] >= 400) return note('refused_as_malformed', 'status ' + result[1]);
      note('other_refusal', 'malformed ' + (i % malformed.length) + ': status ' + result[1]);
    });
  }

  const kindsPerRound = 8;

  // Page messages of the page's own making, with wrong keys or malformed;
  // each names callbacks of its own, which an answer would reach.
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.kestroviaIpc;
  function rawPageMessage(plan, i) {
    if (!handler) return viaInternals(plan, i);
    const cmd = plan.commands[i % plan.commands.length];
    let answered = false;
    const callback = internals.registerCallback(() => { answered = true; }, true);
    const error = internals.registerCallback(() => { answered = true; }, true);
    const envelope = { cmd, callback, error, payload: {}, __kestroviaInvokeKey: wrongKey };
    const messages = [
      () => JSON.stringify(envelope),
      () => JSON.stringify(Object.assign({}, envelope, { payload: deep(plan.depth) })),
      () => JSON.stringify(Object.assign({}, envelope, { payload: 'x'.repeat(plan.large_bytes) })),
      () => JSON.stringify(Object.assign({}, envelope, { callback: -1 })),
      () => '{"cmd": ' + JSON.stringify(cmd) + ', "callback": ' + callback,
      () => '[1, 2, 3]',
      () => envelope,
    ];
    try {
      handler.postMessage(messages[i % messages.length]());
    } catch (e) {
      // A value the engine cannot carry is refused by the engine itself.
    }
    return new Promise((resolve) => setTimeout(resolve, plan.wrong_key_ms)).then(() => {
      internals.unregisterCallback(callback);
      internals.unregisterCallback(error);
      note(answered ? 'wrong_key_answered' : 'wrong_key_no_answer', 'page message ' + (i % messages.length));
    });
  }

  // The order of kinds in a round: mostly real-key commands. The page's own
  // requests to the scheme are blocked by its policy in the page-message
  // phase, so there it tries page messages of its own instead.
  const kindsFor = (phase) => phase === 'page-message'
    ? [viaInternals, viaInternals, viaInternals, viaInternals, viaInternals, rawPageMessage, rawPageMessage, viaInternals]
    : [viaInternals, viaInternals, viaInternals, viaInternals, viaInternals, wrongKeyRequest, malformedRequest, viaInternals];

  let floodMs = 0;
  async function flood(plan, count) {
    const kinds = kindsFor(phase);
    const started = performance.now();
    let next = 0;
    const deadline = performance.now() + plan.seconds * 1000;
    async function worker() {
      while (next < count && performance.now() < deadline) {
        const i = next++;
        counts.sent += 1;
        try {
          await kinds[i % kinds.length](plan, i);
        } catch (e) {
          note('other_refusal', 'threw: ' + e);
        }
      }
    }
    await Promise.all(Array.from({ length: plan.inflight }, worker));
    floodMs = performance.now() - started;
  }

  function report(extra) {
    return get('/report', { frame, phase, data: JSON.stringify(Object.assign(
      { counts, examples, forms, policy_blocked: policyBlocked, flood_ms: floodMs,
        page_message_handler_visible: Boolean(handler) }, extra)) });
  }

  async function main() {
    const plan = await (await get('/plan', { frame, phase })).json();
    phase = plan.phase;
    if (frame === 'main' && plan.warmup > 0) {
      await flood(plan, plan.warmup);
      for (const key of Object.keys(counts)) counts[key] = 0;
      await get('/warm', { phase });
      await get('/go', { phase });
    }
    const finished = [];
    if (frame === 'main') {
      for (const [name, origin] of plan.frames) {
        const iframe = document.createElement('iframe');
        iframe.src = origin + '/frame?' + new URLSearchParams({ frame: name, phase });
        document.body.appendChild(iframe);
        finished.push(new Promise((resolve) => addEventListener('message', (event) => {
          if (event.data === 'done:' + name) resolve();
        })));
      }
    }
    let ownProbeBlocked = 0;
    if (phase === 'page-message') {
      // Shows that the page's policy does block the scheme for this page.
      const before = policyBlocked;
      await fetch('kestrovia-ipc://localhost/probe', { method: 'POST' }).catch(() => {});
      await new Promise((resolve) => setTimeout(resolve, 50));
      ownProbeBlocked = policyBlocked - before;
      // The policy does not reach the bridge's own world; a header name that
      // fetch rejects makes its post fail, and the frame falls back to page
      // messages for the rest of its life.
      await within(internals.invoke('plugin:window|close', {}, { headers: { 'bad name': '1' } })
        .catch(() => {}), plan.answer_ms);
    }
    await flood(plan, plan.count);
    await within(Promise.all(finished), plan.seconds * 1000 + 30000);
    await report({ own_probe_blocked: ownProbeBlocked });
    if (frame !== 'main') {
      parent.postMessage('done:' + frame, '*');
    } else if (plan.next) {
      location.href = plan.next;
    } else {
      await get('/finished', { phase });
    }
  }
  main().catch((e) => report({ failed: String(e && e.stack || e) }));
})();
