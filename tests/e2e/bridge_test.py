"""The invoke bridge and the app origin in the real engine: a remote page's
commands are refused, a wrong key gets no answer (the request fails to load),
and the shell's own origin serves the fallback page as a local page. Driven
through WebKitWebDriver."""

import unittest

import e2e_rig as rig

# Runs in the page; calls back with what each request came to.
PROBE_COMMANDS = """
const done = arguments[arguments.length - 1];
const internals = window.__KESTROVIA_INTERNALS__;
const settle = (promise) => promise.then((v) => ['ok', v], (e) => ['error', String(e)]);
const invoke = (cmd, options) => settle(internals.invoke(cmd, {}, options));
const post = (cmd, key) => fetch('kestrovia-ipc://localhost/' + encodeURIComponent(cmd), {
  method: 'POST', body: '{}', headers: {'Content-Type': 'application/json',
    'Kestrovia-Callback': '1', 'Kestrovia-Error': '2', 'Kestrovia-Invoke-Key': key}});
const within = (promise, ms) => Promise.race([settle(promise),
  new Promise((resolve) => setTimeout(() => resolve(['pending']), ms))]);
Promise.all([
  invoke('plugin:window|start_dragging'),
  invoke('plugin:window|internal_toggle_maximize'),
  invoke('my_command'),
  invoke('plugin:__kestrovia_channel|fetch'),
  invoke('plugin:__kestrovia_channel|fetch', {headers: {'Kestrovia-Channel-Id': '7'}}),
  within(post('plugin:window|close', 'wrongwrongwrongwrong').then((r) => r.status), 2000),
  settle(fetch('kestrovia-ipc://localhost/x').then((r) => r.text().then((t) => [r.status, t]))),
  settle(fetch('kestrovia-ipc://localhost/x', {method: 'POST', body: '{}',
    headers: {'Content-Type': 'application/json'}}).then((r) => r.text().then((t) => [r.status, t]))),
  typeof internals.postMessage,
  Object.isFrozen(internals.bridgePattern) && internals.bridgePattern.pattern,
]).then(done, (e) => done(String(e)));
"""

# The same calls by page message: a header name that fetch rejects makes the
# bridge fall back to page messages for the rest of the page's life.
PROBE_PAGE_MESSAGES = """
const done = arguments[arguments.length - 1];
const internals = window.__KESTROVIA_INTERNALS__;
const settle = (promise) => promise.then((v) => ['ok', v], (e) => ['error', String(e)]);
settle(internals.invoke('x', {}, {headers: {'bad name': '1'}}))
  .then((fallback) => Promise.all([fallback, settle(internals.invoke('my_command')),
    settle(internals.invoke('plugin:window|start_dragging'))]))
  .then(done, (e) => done(String(e)));
"""

PROBE_APP_ORIGIN = """
const done = arguments[arguments.length - 1];
const headers = (r) => ['Content-Type', 'Access-Control-Allow-Origin', 'Content-Security-Policy']
  .map((name) => r.headers.get(name));
Promise.all(['/', '/index.html', '/nested/page/', '/picture.svg'].map((path) =>
  fetch(path).then((r) => r.text().then((t) => [path, r.status, headers(r), t.length]))))
  .then(done, (e) => done(String(e)));
"""


class BridgeTest(unittest.TestCase):
    def setUp(self):
        program = rig.required_path("KESTROVIA_E2E_LOOPBACK")
        self.server = rig.LoopbackServer(rig.beacon_pages())
        self.addCleanup(self.server.stop)
        self.session = rig.Session()
        self.addCleanup(self.session.close)
        self.driver = rig.WebDriver(self.session.home.env(self.session.xvfb.display, "true"),
                                    self.session.home.root)
        self.addCleanup(self.driver.stop)
        status, answer = self.driver.request("POST", "/session",
                                             self.driver.capabilities(program))
        self.assertEqual(status, 200, answer)
        self.id = answer["value"]["sessionId"]
        self.server.wait_request("/beacon")

    def run_async(self, script):
        status, answer = self.driver.request("POST", f"/session/{self.id}/execute/async",
                                             {"script": script, "args": []})
        self.assertEqual(status, 200, answer)
        return answer["value"]

    def test_the_dashboard_cannot_make_the_shell_act(self):
        results = self.run_async(PROBE_COMMANDS)
        self.assertEqual(results, [
            ["error", "Command plugin:window|start_dragging not allowed by ACL"],
            ["error", "Command plugin:window|internal_toggle_maximize not allowed by ACL"],
            ["error", "Command my_command not allowed by ACL"],
            ["error", "missing channel id header"],
            ["error", "data not found"],
            ["error", "TypeError: Load failed"],
            ["ok", [405, "only POST and OPTIONS are allowed"]],
            ["ok", [500, "missing Kestrovia-Invoke-Key header"]],
            "function",
            "brownfield",
        ])
        self.assertEqual(self.run_async(PROBE_PAGE_MESSAGES), [
            ["error", "Command x not allowed by ACL"],
            ["error", "Command my_command not allowed by ACL"],
            ["error", "Command plugin:window|start_dragging not allowed by ACL"],
        ])
        # The program's standard error reaches the driver's.
        with open(self.driver._stderr.name, encoding="utf-8", errors="replace") as log:
            logged = log.read()
        self.assertIn("failed the invoke key check", logged)
        self.assertNotIn("wrongwrong", logged, "the wrong-key line names no key")

    def test_the_app_origin_serves_the_fallback_page_as_a_local_page(self):
        status, answer = self.driver.request("POST", f"/session/{self.id}/url",
                                             {"url": "kestrovia://localhost/"})
        self.assertEqual(status, 200, answer)
        status, answer = self.driver.request("GET", f"/session/{self.id}/title")
        self.assertEqual(answer["value"], "Kestrovia")
        status, answer = self.driver.request(
            "POST", f"/session/{self.id}/execute/sync",
            {"script": "return document.body.innerText.trim();", "args": []})
        self.assertEqual(answer["value"], "Kestrovia wird geladen \u2026 Ohne Internetverbindung "
                                          "ist das Dashboard nicht erreichbar.")

        dashboard_origin = f"http://127.0.0.1:{rig.LOOPBACK_PORT}"
        page = ["text/html", dashboard_origin, None]
        self.assertEqual(self.run_async(PROBE_APP_ORIGIN), [
            ["/", 200, page, 416],
            ["/index.html", 200, page, 416],
            ["/nested/page/", 200, page, 416],
            ["/picture.svg", 200, ["image/svg+xml", dashboard_origin, None], 416],
        ])

        # A local page's own commands pass the table and find no handler;
        # plugin commands are still refused.
        results = self.run_async(PROBE_COMMANDS)
        self.assertEqual(results[0], ["error", "Command plugin:window|start_dragging not allowed by ACL"])
        self.assertEqual(results[2], ["error", "Command my_command not found"])
        self.assertEqual(results[5], ["error", "TypeError: Load failed"])
        # By page message too: the document that sent them and the main frame
        # are both the program's own.
        self.assertEqual(self.run_async(PROBE_PAGE_MESSAGES), [
            ["error", "Command x not found"],
            ["error", "Command my_command not found"],
            ["error", "Command plugin:window|start_dragging not allowed by ACL"],
        ])


if __name__ == "__main__":
    unittest.main(verbosity=2)
