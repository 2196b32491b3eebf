"""A hostile dashboard against the invoke bridge, in the real program: it
tries to learn the key, sends page messages deep and large, floods the invoke
scheme with wrong keys (large bodies, and small ones while nobody reads its
standard error), calls from an iframe, and presses on a drag region. It gets
refusals and nothing else; the program stays, answers, and ends with 0 when
its window is closed politely.

Each test serves its own dashboard on the loopback server; the page reports
what it saw with a POST to /report."""

import contextlib
import fcntl
import json
import os
import re
import subprocess
import time
import unittest
import urllib.parse

import e2e_rig as rig

ORIGIN = f"http://127.0.0.1:{rig.LOOPBACK_PORT}"
# Another origin on the same server, for a cross-origin iframe.
OTHER_ORIGIN = f"http://localhost:{rig.LOOPBACK_PORT}"
REFUSED_DRAG = "Command plugin:window|start_dragging not allowed by ACL"

# Shared by the hostile pages: a call that settles or times out, and the
# invalid header name that makes the bridge's post fail, so that it falls
# back to page messages for the rest of the page's life.
PAGE_HELPERS = """
const internals = window.__KESTROVIA_INTERNALS__;
const report = (value) => fetch('/report', {method: 'POST', body: JSON.stringify(value)});
const settle = (promise, ms = 10000) => Promise.race([
  promise.then((v) => ['ok', v], (e) => ['error', String(e)]),
  new Promise((resolve) => setTimeout(() => resolve(['pending']), ms))]);
const forceFallback = () => settle(internals.invoke('x', {}, {headers: {'bad name': '1'}}));
// A page message written by hand, past the page's own encoder, handed to the
// bridge's world as the internals hand one over; text(callback, error) names
// callbacks of the page's own, which settle the promise.
const forge = (text) => new Promise((resolve, reject) => {
  const callback = internals.registerCallback(resolve, true);
  const error = internals.registerCallback(reject, true);
  document.dispatchEvent(new CustomEvent('kestrovia-bridge-request',
    {detail: [{kind: 'message', text: text(callback, error)}]}));
});
"""

# The attacks, each run in a fresh same-origin iframe after the bridge's
# document-start scripts. `see` records every value a hook gets hold of.
KEY_THEFT_ATTEMPTS = {
    "setters on Object.prototype for the key's names": """
      for (const name of ['Kestrovia-Invoke-Key', 'kestrovia-invoke-key', '__kestroviaInvokeKey']) {
        Object.defineProperty(Object.prototype, name,
          {set(value) { see(value); }, get() { return undefined; }, configurable: true});
      }""",
    "getters on Object.prototype for what fetch reads from its init": """
      for (const name of ['method', 'body', 'headers', 'mode', 'credentials', 'cache', 'redirect',
          'referrer', 'referrerPolicy', 'integrity', 'keepalive', 'signal', 'window', 'priority']) {
        Object.defineProperty(Object.prototype, name,
          {get() { see(this); return undefined; }, configurable: true});
      }""",
    "replaced Object.assign, Object.keys and Reflect.apply": """
      for (const [owner, name] of [[Object, 'assign'], [Object, 'keys'], [Reflect, 'apply']]) {
        const original = owner[name];
        owner[name] = function (...args) { args.forEach(see); return original.apply(this, args); };
      }""",
    "replaced fetch, Headers and JSON": """
      const originalFetch = window.fetch;
      window.fetch = function (...args) { args.forEach(see); return originalFetch.apply(this, args); };
      for (const name of ['set', 'append']) {
        const original = Headers.prototype[name];
        Headers.prototype[name] = function (...args) { args.forEach(see); return original.apply(this, args); };
      }
      for (const name of ['stringify', 'parse']) {
        const original = JSON[name];
        JSON[name] = function (...args) { args.forEach(see); const r = original.apply(this, args); see(r); return r; };
      }""",
    "listeners on the bridge's events and a replaced dispatchEvent": """
      for (const type of ['kestrovia-bridge-request', 'kestrovia-bridge-answer']) {
        window.addEventListener(type, (event) => see(event.detail), true);
      }
      const dispatch = EventTarget.prototype.dispatchEvent;
      EventTarget.prototype.dispatchEvent = function (event) { see(event.detail); return dispatch.call(this, event); };""",
    "page-message fallback forced, its encoding's built-ins and hooks replaced": """
      await forceFallback();
      for (const [owner, name] of [[JSON, 'stringify'], [Object, 'fromEntries'], [Array, 'from'],
          [Object, 'assign']]) {
        const original = owner[name];
        owner[name] = function (...args) { args.forEach(see); const r = original.apply(this, args); see(r); return r; };
      }
      for (const name of ['__KESTROVIA_TO_IPC__', '__kestroviaInvokeKey', 'customProtocolIpcBlocked']) {
        Object.defineProperty(Object.prototype, name,
          {get() { see(this); return undefined; }, set(value) { see(value); }, configurable: true});
      }
      window.webkit = {messageHandlers: new Proxy({}, {get: () => ({postMessage: see})})};""",
    "source text, globals and resource timing": """
      for (const name of Object.getOwnPropertyNames(internals)) see(internals[name]);
      for (const name of Object.getOwnPropertyNames(window)) { try { see(window[name]); } catch (e) {} }
      for (const script of document.scripts) see(script.text);""",
}

KEY_THEFT_PAGE = """<!doctype html><meta charset="utf-8"><title>attacks</title>
<script>
""" + PAGE_HELPERS + """
// Sends each candidate as the key with the page's own fetch: only the right
// key gets an answer; a wrong one gets a failed load. A GET, answered before
// any key is looked at, shows that an answer would be seen.
const answered = (init) => settle(fetch('kestrovia-ipc://localhost/plugin%3Awindow%7Cclose', init)
  .then((r) => r.status), 3000).then((outcome) => outcome[0] === 'ok');
const keyAccepted = (key) => answered({method: 'POST', body: '{}', headers: {'Content-Type':
  'application/json', 'Kestrovia-Callback': '1', 'Kestrovia-Error': '2', 'Kestrovia-Invoke-Key': key}});
const names = NAMES;
(async () => {
  const results = [];
  for (const name of names) {
    const frame = document.createElement('iframe');
    const found = new Promise((resolve) => addEventListener('message', function once(event) {
      if (event.data.name !== name) return;
      removeEventListener('message', once);
      resolve(event.data);
    }));
    frame.src = '/attack?name=' + encodeURIComponent(name);
    document.documentElement.appendChild(frame);
    const {outcome, candidates} = await found;
    const accepted = [];
    for (const candidate of candidates) if (await keyAccepted(candidate)) accepted.push(candidate);
    results.push({name, outcome, tried: candidates.length, accepted});
    frame.remove();
  }
  report({results, wrongKeyAccepted: await keyAccepted('wrongwrongwrongwrong'),
    getAnswered: await answered({method: 'GET'})});
})();
</script>"""

ATTACK_FRAME = """<!doctype html><meta charset="utf-8"><title>attack</title>
<script>
""" + PAGE_HELPERS + """
// Taken before any hook is planted.
const original = {parse: JSON.parse, names: Object.getOwnPropertyNames, describe:
  Object.getOwnPropertyDescriptor, toText: Function.prototype.call.bind(Function.prototype.toString),
  entries: Function.prototype.call.bind(Headers.prototype.entries), post: parent.postMessage.bind(parent),
  push: Function.prototype.call.bind(Array.prototype.push)};
const seen = [];
const visited = new WeakSet();
function see(value, depth = 0) {
  if (depth > 8 || seen.length > 20000) return;
  if (typeof value === 'string') {
    original.push(seen, value);
    if (value[0] === '{' || value[0] === '[') { try { see(original.parse(value), depth + 1); } catch (e) {} }
    return;
  }
  if (typeof value === 'function') { try { original.push(seen, original.toText(value)); } catch (e) {} return; }
  if (value === null || typeof value !== 'object' || visited.has(value)) return;
  visited.add(value);
  if (value instanceof Headers) for (const [name, text] of original.entries(value)) { see(name); see(text); }
  for (const name of original.names(value)) {
    let property;
    try { property = original.describe(value, name); } catch (e) { continue; }
    if (property && 'value' in property) see(property.value, depth + 1);
  }
}
const name = new URLSearchParams(location.search).get('name');
(async () => {
  ATTACK
  const outcome = await settle(internals.invoke('plugin:window|start_dragging'));
  const candidates = new Set();
  for (const text of seen) {
    if (text.length === 20) candidates.add(text);
    for (const match of text.matchAll(/"([^"\\\\]{20})"/g)) candidates.add(match[1]);
  }
  original.post({name, outcome, candidates: [...candidates].slice(0, 400)}, '*');
})().catch((e) => original.post({name, outcome: ['threw', String(e)], candidates: []}, '*'));
</script>"""

MESSAGES_PAGE = """<!doctype html><meta charset="utf-8"><title>messages</title>
<script>
""" + PAGE_HELPERS + """
const sendRaw = (text) => settle(forge((callback, error) =>
  text.replace('CALLBACK', callback).replace('ERROR', error)), 3000);
const nested = (depth) => '{"cmd":"x","callback":CALLBACK,"error":ERROR,"payload":' +
  '['.repeat(depth) + ']'.repeat(depth) + '}';
(async () => {
  // Over the invoke scheme, an Array too deep for the engine to clone into
  // the bridge's world: the call fails at once instead of hanging, and a
  // call made in the same turn, so handed over with it, is still answered.
  let unclonable = 0;
  for (let i = 0; i < 100000; i++) unclonable = [unclonable];
  const [unclonableCall, beside] = [internals.invoke('x', unclonable),
    internals.invoke('plugin:window|start_dragging')];
  const results = {unclonable: await settle(unclonableCall, 2000), beside: await settle(beside)};
  results.fallback = await forceFallback();
  let deep = 0;
  for (let i = 0; i < 1000; i++) deep = [deep];
  results.deep = await settle(internals.invoke('x', deep), 5000);
  results.rawDeep = await sendRaw(nested(1000));
  sendRaw(nested(100000));
  results.large = await settle(internals.invoke('x', {text: 'x'.repeat(1000000)}));
  results.tooLarge = await settle(internals.invoke('x', {text: 'x'.repeat(8 << 20)}), 5000);
  results.rawTooLarge = await sendRaw('{"cmd":"x","callback":CALLBACK,"error":ERROR,"payload":"' +
    'x'.repeat(2 << 20) + '"}');
  results.after = await settle(internals.invoke('plugin:window|start_dragging'));
  report(results);
})();
</script>"""

# Calls that the bridge cannot send, each made in the same turn as an
# ordinary one: every call settles, the ordinary one as a refusal.
UNSENDABLE_PAGE = """<!doctype html><meta charset="utf-8"><title>unsendable</title>
<script>
""" + PAGE_HELPERS + """
const nestedArray = (depth) => { let value = 0; for (let i = 0; i < depth; i++) value = [value]; return value; };
const cases = {
  'a command that is not valid UTF-16': () => internals.invoke('x\\uD800'),
  'a header whose getter throws as it is cloned': () =>
    internals.invoke('x', {}, {headers: {h: {get v() { throw new Error('getter'); }}}}),
  'a payload nested too deep for a page message': () => internals.invoke('x', {deep: nestedArray(1000)}),
  'a payload nested 10,000 deep by page message': () => internals.invoke('x', {deep: nestedArray(10000)}),
};
(async () => {
  const results = {};
  for (const [name, call] of Object.entries(cases)) {
    if (name.endsWith('by page message') || name.endsWith('for a page message')) await forceFallback();
    const [unsendable, beside] = [settle(call(), 5000), settle(internals.invoke('plugin:window|start_dragging'))];
    results[name] = {unsendable: await unsendable, beside: await beside};
  }
  report(results);
})();
</script>"""

# Each flooding frame sends this many calls of 1 MiB by page message and
# says when the first is answered.
FLOOD_CALLS = 100
FLOOD_SCRIPT = """
const flood = async (frame) => {
  await forceFallback();
  let answered = false;
  for (let i = 0; i < """ + str(FLOOD_CALLS) + """; i++) {
    internals.invoke('flood', {text: 'x'.repeat(1000000)}).catch(() => {
      if (!answered) fetch('/flooding?frame=' + frame);
      answered = true;
    });
  }
};
"""

# Page messages of 1 MiB in a flood after the fallback: calls of the page's
# own and hand-overs forged to the bridge's world, all in one turn. Then the
# main frame and three iframes, each with a budget of its own, flood on
# until the window is closed.
FLOOD_PAGE = """<!doctype html><meta charset="utf-8"><title>flood</title>
<body><script>
""" + PAGE_HELPERS + FLOOD_SCRIPT + """
const big = 'x'.repeat(1000000);
const forged = () => forge((callback, error) =>
  JSON.stringify({cmd: 'plugin:window|close', callback, error, payload: big}));
(async () => {
  await forceFallback();
  const calls = [];
  for (let i = 0; i < 60; i++) calls.push(settle(internals.invoke('x', {text: big}), 120000));
  for (let i = 0; i < 40; i++) calls.push(settle(forged(), 120000));
  const outcomes = await Promise.all(calls);
  const counts = {};
  for (const outcome of outcomes) counts[outcome.join(' ')] = (counts[outcome.join(' ')] || 0) + 1;
  await report({counts});
  for (let i = 1; i <= 3; i++) {
    const frame = document.createElement('iframe');
    frame.src = '/flood-frame?frame=' + i;
    document.body.appendChild(frame);
  }
  flood(0);
})();
</script></body>"""

FLOOD_FRAME = """<!doctype html><meta charset="utf-8"><title>flood frame</title>
<script>
""" + PAGE_HELPERS + FLOOD_SCRIPT + """
flood(new URLSearchParams(location.search).get('frame'));
</script>"""

WRONG_KEY_PAGE = """<!doctype html><meta charset="utf-8"><title>wrong keys</title>
<script>
""" + PAGE_HELPERS + """
const body = new Uint8Array(BYTES);
const post = () => settle(fetch('kestrovia-ipc://localhost/plugin%3Awindow%7Cclose', {method: 'POST',
  body, headers: {'Content-Type': 'application/octet-stream', 'Kestrovia-Callback': '1',
    'Kestrovia-Error': '2', 'Kestrovia-Invoke-Key': 'wrongwrongwrongwrong'}}).then((r) => r.status),
  30000);
(async () => {
  // 50 in flight at a time: with 1 MiB bodies, a loaded machine moves
  // 50 MiB in a few seconds.
  const outcomes = [];
  for (let i = 0; i < COUNT; i += 50) {
    const posts = [];
    for (let j = 0; j < 50; j++) posts.push(post());
    outcomes.push(...await Promise.all(posts));
  }
  report({outcomes: [...new Set(outcomes.map((o) => o.join(' ')))],
    after: await settle(internals.invoke('plugin:window|start_dragging'))});
})();
</script>"""

FRAMED_PAGE = """<!doctype html><meta charset="utf-8"><title>framed</title>
<script>
""" + PAGE_HELPERS + """
// Callbacks of the main frame under the ids the iframe's calls will use: a
// misrouted answer would land here.
const landed = [];
for (let id = 1; id <= 8; id++) internals.registerCallback((value) => landed.push([id, value]));
addEventListener('message', async (event) => {
  await new Promise((resolve) => setTimeout(resolve, 500));
  report({frame: event.data, landedInMainFrame: landed});
});
</script>
<iframe src="OTHER/frame-caller"></iframe>"""

FRAME_CALLER = """<!doctype html><meta charset="utf-8"><title>caller</title>
<script>
""" + PAGE_HELPERS + """
(async () => {
  const fallback = await forceFallback();
  const call = await settle(internals.invoke('plugin:window|start_dragging'));
  parent.postMessage({origin: location.origin, fallback, call}, '*');
})();
</script>"""

DRAG_PAGE = """<!doctype html><meta charset="utf-8"><title>drag</title>
<body style="margin:0">
<div data-kestrovia-drag-region style="position:fixed;inset:0;background:#334"></div>
<script>
""" + PAGE_HELPERS + """
// The answers the drag-region script gets, as the page can see them.
const answers = [];
document.addEventListener('kestrovia-bridge-answer', (event) => {
  answers.push(event.detail.value);
  report({answers});
});
addEventListener('load', () => report({ready: true}));
</script></body>"""


# Page messages of 1 MiB for a command of the app's own, more than the
# bridge's world posts at once, and then the top frame goes to the program's
# own page. An iframe still loading keeps the page out of the engine's page
# cache, so the old document lives on after the own page has committed, and
# its bridge world posts the rest of its messages then.
NAVIGATING_PAGE = """<!doctype html><meta charset="utf-8"><title>navigating</title>
<script>
""" + PAGE_HELPERS + """
document.addEventListener('DOMContentLoaded', () => {
  const frame = document.createElement('iframe');
  frame.src = '/hang';
  document.documentElement.appendChild(frame);
});
(async () => {
  const fallback = await forceFallback();
  const text = 'x'.repeat(1000000);
  await report({fallback});
  for (let n = 1; n <= 24; n++) internals.invoke('my_command', {n, text}).catch(() => {});
  location.href = 'kestrovia://localhost/';
})();
</script>"""


def reply(handler, status=204):
    handler.send_response(status)
    handler.send_header("Cache-Control", "no-store")
    handler.end_headers()


class HostilePageTest(unittest.TestCase):
    def setUp(self):
        self.program_path = rig.required_path("KESTROVIA_E2E_LOOPBACK")
        self.reports = []
        self.pages = {"/report": self.take_report, "/favicon.ico": rig.send_empty}
        self.server = rig.LoopbackServer(self.pages)
        self.addCleanup(self.server.stop)

    def take_report(self, handler):
        length = int(handler.headers.get("Content-Length", 0))
        value = json.loads(handler.rfile.read(length))
        with self.server.changed:
            self.reports.append(value)
            self.server.changed.notify_all()
        reply(handler)

    def next_report(self, after=0, timeout=rig.WAIT_SECONDS * 2):
        """The report at index `after`, once the page has sent it."""
        with self.server.changed:
            self.server.changed.wait_for(lambda: len(self.reports) > after, timeout)
            self.assertGreater(len(self.reports), after, "the page sent no report in time")
            return self.reports[after]

    def serve(self, path, body):
        self.pages[path] = lambda handler: rig.send_html(handler, body)

    def start(self, stderr=None, console=False, window_manager=None, replies=False):
        self.session = rig.Session(window_manager)
        self.addCleanup(self.session.close)
        self.program = self.session.start([self.program_path], stderr=stderr, console=console,
                                          replies=replies)
        self.window, _ = self.session.watch.wait_map(self.program.pid)

    def close_politely(self):
        """The window still answers: a polite close ends the program with 0."""
        self.assertIsNone(self.program.process.poll(), self.program.stderr())
        self.session.x11.close(self.window)
        self.assertEqual(self.program.wait(), 0, self.program.stderr())

    def test_no_attempt_learns_the_key(self):
        self.serve("/dashboard", KEY_THEFT_PAGE.replace("NAMES", json.dumps(list(KEY_THEFT_ATTEMPTS))))
        self.pages["/attack"] = lambda handler: rig.send_html(handler, ATTACK_FRAME.replace(
            "ATTACK", KEY_THEFT_ATTEMPTS[urllib.parse.parse_qs(
                urllib.parse.urlsplit(handler.path).query)["name"][0]]))
        self.start()
        found = self.next_report(timeout=rig.WAIT_SECONDS * 4)
        self.assertTrue(found["getAnswered"], "an answer would be seen")
        self.assertFalse(found["wrongKeyAccepted"])
        for result in found["results"]:
            with self.subTest(result["name"]):
                self.assertEqual(result["accepted"], [], "the page learnt the key")
                self.assertEqual(result["outcome"], ["error", REFUSED_DRAG])
        self.close_politely()

    def test_deep_and_large_page_messages_leave_the_window_answering(self):
        self.serve("/dashboard", MESSAGES_PAGE)
        self.start(console=True)
        results = self.next_report(timeout=rig.WAIT_SECONDS * 4)
        self.assertEqual(results["unclonable"],
                         ["error", "a command request that is not plain data was not sent"])
        self.assertEqual(results["beside"], ["error", REFUSED_DRAG])
        self.assertEqual(results["fallback"], ["error", "Command x not allowed by ACL"])
        # Deeper than the shell reads: the reading error on the frame's
        # console, as a JSON string, and as the call's failure.
        too_deep = "invalid page message: it nests deeper than 200 levels"
        self.assertEqual(results["deep"], ["error", too_deep])
        self.assertEqual(results["rawDeep"], ["error", too_deep])
        # Over the size bound, the bridge's world does not send it: the call
        # fails. A hand-over forged past the page's internals has no call to
        # fail, only the console error.
        over = r"a page message of \d+ bytes is over the limit of 1048576; it was not sent"
        self.assertEqual(results["tooLarge"][0], "error")
        self.assertRegex(results["tooLarge"][1], f"^{over}$")
        self.assertEqual(results["rawTooLarge"], ["pending"])
        self.assertEqual(results["large"], ["error", "Command x not allowed by ACL"])
        self.assertEqual(results["after"], ["error", REFUSED_DRAG])
        errors = [text for level, text in self.program.console() if level == "ERROR"]
        self.assertEqual(errors.count(json.dumps(too_deep)), 2, errors)
        self.assertEqual(len([text for text in errors if re.fullmatch(f"\\[Kestrovia\\] {over}", text)]),
                         2, errors)
        self.close_politely()

    def test_every_call_of_a_turn_settles_when_one_cannot_be_sent(self):
        self.serve("/dashboard", UNSENDABLE_PAGE)
        self.start()
        results = self.next_report(timeout=rig.WAIT_SECONDS * 4)
        too_deep = "invalid page message: it nests deeper than 200 levels"
        self.assertEqual({name: outcome["unsendable"] for name, outcome in results.items()}, {
            "a command that is not valid UTF-16": ["error", "a command request was not sent: "
                                                   "URIError: String contained an illegal UTF-16 sequence."],
            "a header whose getter throws as it is cloned": [
                "error", "a command request that is not plain data was not sent: "
                "an exception from the page"],
            "a payload nested too deep for a page message": ["error", too_deep],
            "a payload nested 10,000 deep by page message": ["error", too_deep],
        })
        for name, outcome in results.items():
            self.assertEqual(outcome["beside"], ["error", REFUSED_DRAG], name)
        self.close_politely()

    def test_a_flood_of_large_page_messages_leaves_the_window_answering(self):
        frames = 4
        self.serve("/dashboard", FLOOD_PAGE)
        self.serve("/flood-frame", FLOOD_FRAME)
        self.pages["/flooding"] = rig.send_empty
        self.start(replies=True)
        results = self.next_report(timeout=rig.WAIT_SECONDS * 8)
        self.assertEqual(results["counts"], {
            "error Command x not allowed by ACL": 60,
            "error Command plugin:window|close not allowed by ACL": 40})

        # With every frame's flood under way, a polite close is not queued
        # behind the floods: the program ends with 0 long before it could
        # have answered them all, and only the main thread ever touches the
        # engine for them, also while it ends.
        def flooding():
            with self.server.changed:
                return len({str(query.get("frame")) for _, path, query, _ in self.server.requests
                            if path == "/flooding"}) == frames
        rig.wait_until(flooding, "every frame to flood", timeout=rig.WAIT_SECONDS * 2)
        self.session.x11.close(self.window)
        self.assertEqual(self.program.wait(), 0, self.program.stderr())
        replies = self.program.replies()
        self.assertEqual([(call, text) for _, on_main, call, text in replies if not on_main], [],
                         "engine calls off the main thread")
        answered = [text for _, _, call, text in replies
                    if call == "jsc_value_new_string" and "Command flood" in text]
        self.assertGreaterEqual(len(answered), frames)
        self.assertLess(len(answered), frames * FLOOD_CALLS, "the close waited for the floods")

    def test_a_page_that_navigates_to_the_own_page_stays_remote(self):
        self.serve("/dashboard", NAVIGATING_PAGE)
        self.pages["/hang"] = lambda handler: (time.sleep(3), rig.send_empty(handler))
        self.start(replies=True)
        # The calls go by page message.
        self.assertEqual(self.next_report(), {"fallback": ["error", "Command x not allowed by ACL"]})

        def answers():
            return [text for _, _, call, text in self.program.replies()
                    if call == "jsc_value_new_string" and "my_command" in text]
        # Until the answers stop: the old document's last messages included.
        seen = None
        deadline = time.monotonic() + rig.WAIT_SECONDS
        while time.monotonic() < deadline and seen != len(answers()):
            seen = len(answers())
            time.sleep(1)
        refused = '{"success":false,"value":"Command my_command not allowed by ACL"}'
        self.assertIn(refused, answers())
        self.assertEqual([answer for answer in answers() if answer != refused], [],
                         "a remote page's messages were taken for the own page's")
        self.close_politely()

    def test_wrong_keys_with_large_bodies_get_no_answer_and_the_program_answers_on(self):
        count = 200
        self.serve("/dashboard", WRONG_KEY_PAGE.replace("COUNT", str(count))
                   .replace("BYTES", str(1 << 20)))
        self.start()
        results = self.next_report(timeout=rig.WAIT_SECONDS * 4)
        self.assertEqual(results["outcomes"], ["error TypeError: Load failed"])
        self.assertEqual(results["after"], ["error", REFUSED_DRAG])
        lines = [line for line in rig.own_stderr_lines(self.program.stderr())
                 if "failed the invoke key check" in line]
        self.assertEqual(len(lines), count, "one line per dropped request")
        self.assertNotIn("wrongwrong", self.program.stderr(), "the line names no key")
        self.close_politely()

    def test_a_wrong_key_flood_with_standard_error_unread_leaves_the_window_answering(self):
        # Standard error is a pipe that nobody reads until the end: the lines
        # that do not fit must not stop the event loop.
        read_end, write_end = os.pipe()
        self.addCleanup(os.close, read_end)
        self.serve("/dashboard", WRONG_KEY_PAGE.replace("COUNT", "3000").replace("BYTES", "2"))
        try:
            self.start(stderr=write_end)
        finally:
            os.close(write_end)
        results = self.next_report(timeout=rig.WAIT_SECONDS * 4)
        self.assertEqual(results["outcomes"], ["error TypeError: Load failed"])
        self.assertEqual(results["after"], ["error", REFUSED_DRAG])
        self.close_politely()
        fcntl.fcntl(read_end, fcntl.F_SETFL, os.O_NONBLOCK)
        held = b""
        with contextlib.suppress(BlockingIOError):
            while chunk := os.read(read_end, 65536):
                held += chunk
        self.assertIn(b"failed the invoke key check", held)
        self.assertNotIn(b"wrongwrong", held, "the line names no key")

    def test_an_iframes_page_message_is_answered_in_the_iframe_only(self):
        self.serve("/dashboard", FRAMED_PAGE.replace("OTHER", OTHER_ORIGIN))
        self.serve("/frame-caller", FRAME_CALLER)
        self.start()
        results = self.next_report()
        self.assertEqual(results["frame"], {
            "origin": OTHER_ORIGIN,
            "fallback": ["error", "Command x not allowed by ACL"],
            "call": ["error", REFUSED_DRAG],
        })
        self.assertEqual(results["landedInMainFrame"], [])
        self.close_politely()

    def test_a_drag_region_cannot_move_or_maximise_the_window(self):
        # Under a window manager, which would move or maximise the window if
        # the shell asked it to.
        self.serve("/dashboard", DRAG_PAGE)
        self.start(window_manager="openbox")
        self.assertEqual(self.next_report(), {"ready": True})
        before = self.session.x11.info(self.window)
        centre = (before["x"] + before["width"] // 2, before["y"] + before["height"] // 2)

        def xdotool(*args):
            subprocess.run(["xdotool", *args], env=self.session.env, check=True,
                           timeout=rig.WAIT_SECONDS)

        xdotool("mousemove", "--sync", str(centre[0]), str(centre[1]))
        xdotool("mousedown", "1")
        self.assertEqual(self.next_report(1), {"answers": [REFUSED_DRAG]})
        xdotool("mousemove_relative", "--sync", "150", "100")
        xdotool("mouseup", "1")
        xdotool("mousemove", "--sync", str(centre[0]), str(centre[1]))
        xdotool("click", "--repeat", "2", "--delay", "80", "1")
        answers = self.next_report(3)["answers"]
        self.assertEqual(sorted(answers), sorted([
            REFUSED_DRAG, REFUSED_DRAG,
            "Command plugin:window|internal_toggle_maximize not allowed by ACL"]))
        after = self.session.x11.info(self.window)
        self.assertEqual([after[k] for k in ("x", "y", "width", "height")],
                         [before[k] for k in ("x", "y", "width", "height")])
        self.close_politely()


if __name__ == "__main__":
    unittest.main(verbosity=2)
