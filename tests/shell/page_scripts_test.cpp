#include "shell/page_scripts.hpp"

#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "context/app_config.hpp"
#include "shell/bridge_script.hpp"
#include "shell/invoke_key.hpp"
#include "shell/page_script_sources.hpp"

#if defined(KESTROVIA_SANITIZE)
// The engine keeps its pointers in memory of its own allocator, which the
// leak checker does not scan: what it mallocs looks lost when it is not.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libjavascriptcoregtk-4.1.so\n";
}
#endif

namespace kestrovia::shell {
namespace {

const InvokeKey test_key{"HelloWorldHelloWorld"};
const std::string bridge = render_bridge_script(test_key);

TEST(PageScripts, EachRunsInItsWorldAndFreezingComesLast) {
    const PageScript internals{page_internals_script(), ScriptWorld::page};
    const PageScript drag{scripts::drag_region, ScriptWorld::page};
    const PageScript sender{bridge, ScriptWorld::bridge};
    const PageScript freeze{scripts::freeze_prototypes, ScriptWorld::page};
    struct Case {
        bool freeze;
        std::vector<PageScript> expected;
    };
    const Case cases[] = {
        {false, {internals, drag, sender}},
        {true, {internals, drag, sender, freeze}},
    };
    for (const Case& c : cases) {
        context::SecuritySettings security;
        security.freeze_prototypes = c.freeze;
        EXPECT_EQ(page_scripts(security, bridge), c.expected) << c.freeze;
    }
    EXPECT_EQ(page_scripts(context::make_app_config().app.security, bridge),
              (std::vector<PageScript>{internals, drag, sender}));
}

// One virtual machine for the whole run, never released: tearing one down
// calls the instrumented copy of libstdc++'s shared_ptr release from the
// engine, whose classes the sanitizer build's vptr check does not know.
JSCVirtualMachine* shared_machine() {
    static JSCVirtualMachine* const machine = jsc_virtual_machine_new();
    return machine;
}

// The little of a document the scripts use: events on `document`, and the
// engine's fetch and page-message handler, which record what they are given.
constexpr std::string_view dom_stub = R"js(
globalThis.window = globalThis;
globalThis.EventTarget = class {
  addEventListener(type, listener) { ((this.listeners ??= {})[type] ??= []).push(listener); }
  // As in a page, a listener that throws is reported and the others still run.
  dispatchEvent(event) {
    for (const l of (this.listeners ?? {})[event.type] ?? []) {
      try { l(event); } catch (e) { reported.push(String(e)); }
    }
    return true;
  }
};
globalThis.CustomEvent = class {
  constructor(type, init) { this.type = type; this.init = init; }
  get detail() { return this.init && this.init.detail; }
};
globalThis.Element = class {};
globalThis.queueMicrotask = (task) => { Promise.resolve().then(task); };
globalThis.document = new EventTarget();
document.URL = 'https://app.kestrovia.de/dashboard';
globalThis.sent = [];
globalThis.logged = [];
globalThis.reported = [];
globalThis.console = { warn: (...parts) => logged.push(parts.join(' ')),
  error: (...parts) => logged.push(parts.join(' ')) };
globalThis.fetch = (url, init) => { sent.push(['fetch', url, init]); return new Promise(() => {}); };
// Each page message's reply, settled by the test: replies[i].resolve(text).
globalThis.replies = [];
globalThis.webkit = { messageHandlers: { kestroviaIpc: {
  postMessage: (text) => { sent.push(['message', text]);
    return new Promise((resolve, reject) => replies.push({ resolve, reject })); } } } };
// What crosses to the other world: a clone, as between the engine's worlds.
globalThis.crossings = [];
document.addEventListener('kestrovia-bridge-request', (e) => crossings.push(JSON.stringify(e.detail)));
)js";

// A JavaScript engine without a page: enough to run the scripts in order.
class Engine {
  public:
    Engine() : context_(jsc_context_new_with_virtual_machine(shared_machine())) { run(dom_stub); }
    ~Engine() { g_object_unref(context_); }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The result as text, or the exception's message after "threw: ".
    std::string run(std::string_view code) {
        JSCValue* value =
            jsc_context_evaluate(context_, code.data(), static_cast<gssize>(code.size()));
        std::string text;
        if (JSCException* exception = jsc_context_get_exception(context_); exception != nullptr) {
            text = std::string("threw: ") + jsc_exception_get_message(exception);
            jsc_context_clear_exception(context_);
        } else {
            char* result = jsc_value_to_string(value);
            text = result;
            g_free(result);
        }
        g_object_unref(value);
        return text;
    }

  private:
    JSCContext* context_;
};

TEST(PageScripts, TheFreezingScriptFreezesTheStandardPrototypesAndLeavesTheBridgeWorking) {
    context::SecuritySettings security;
    security.freeze_prototypes = true;
    Engine engine;
    for (const PageScript& script : page_scripts(security, bridge)) {
        if (script.world == ScriptWorld::page) {
            ASSERT_EQ(engine.run(script.source), "undefined") << script.source.substr(0, 60);
        }
    }
    for (const std::string_view name :
         {"Object", "Function", "Array", "String", "Number", "Boolean", "Symbol", "BigInt", "Error",
          "RegExp", "Date", "Promise", "Map", "Set", "WeakMap", "WeakSet"}) {
        EXPECT_EQ(engine.run(std::string("Object.isFrozen(") + std::string(name) + ".prototype)"),
                  "true")
            << name;
    }
    EXPECT_EQ(engine.run("'use strict'; Array.prototype.includes = function () { return true; }"),
              "threw: Attempted to assign to readonly property.");
    EXPECT_EQ(engine.run("Object.prototype.polluted = 1; ({}).polluted"), "undefined");
    EXPECT_EQ(engine.run("typeof window.__KESTROVIA_INTERNALS__.postMessage"), "function");
    EXPECT_EQ(engine.run("window.__KESTROVIA_INTERNALS__.invoke('ping') instanceof Promise"),
              "true");
}

// The page world's half hands each call over as data, without a key, and
// runs the callback that an answer names.
TEST(PageScripts, ThePageWorldHandsCallsOverAsDataAndTakesTheAnswers) {
    Engine engine;
    ASSERT_EQ(engine.run(page_internals_script()), "undefined");
    engine.run(
        "var outcome = 'pending';"
        "window.__KESTROVIA_INTERNALS__.invoke('plugin:window|start_dragging', {a: 1},"
        "  {headers: {'X-A': 'b'}}).then((v) => outcome = 'ok ' + v, (e) => outcome = 'error ' + "
        "e);");
    EXPECT_EQ(engine.run("crossings.join()"),
              R"([{"kind":"scheme","cmd":"plugin:window|start_dragging","callback":1,"error":2,)"
              R"("contentType":"application/json","data":"{\"a\":1}","headers":{"X-A":"b"}}])");
    engine.run(
        "document.dispatchEvent(new CustomEvent('kestrovia-bridge-answer',"
        "  {detail: {callback: 1, id: 2, value: 'refused'}}));");
    EXPECT_EQ(engine.run("outcome"), "error refused");

    // Calls made in one turn cross together, in order.
    engine.run(
        "crossings.length = 0;"
        "for (const cmd of ['a', 'b', 'c']) window.__KESTROVIA_INTERNALS__.invoke(cmd);");
    EXPECT_EQ(engine.run("crossings.length + ' ' + JSON.parse(crossings[0]).map((r) => r.cmd)"),
              "1 a,b,c");

    // A call the scheme could not carry goes again, as one encoded envelope.
    engine.run("crossings.length = 0; window.__KESTROVIA_INTERNALS__.invoke('x', [1, 2]);");
    engine.run(
        "document.dispatchEvent(new CustomEvent('kestrovia-bridge-answer',"
        "  {detail: {callback: 9, resend: true}}));");
    EXPECT_EQ(engine.run("crossings[1]"),
              R"([{"kind":"message","text":"{\"cmd\":\"x\",\"callback\":9,\"error\":10,)"
              R"(\"options\":{\"customProtocolIpcBlocked\":true},\"payload\":[1,2]}"}])");
}

// A call the bridge's world will not send is failed at once with what it
// said: by its place in the batch, or, when the batch as a whole was not
// taken, each call goes again alone and only the unsendable one fails. An
// answer outside a hand-over fails nothing.
TEST(PageScripts, ThePageWorldFailsOnlyTheCallsTheBridgeWorldWouldNotSend) {
    Engine engine;
    ASSERT_EQ(engine.run(page_internals_script()), "undefined");
    engine.run(
        "document.addEventListener('kestrovia-bridge-request', (e) => {"
        "  const say = (detail) => document.dispatchEvent("
        "    new CustomEvent('kestrovia-bridge-answer', {detail}));"
        "  const text = JSON.stringify(e.detail);"
        "  if (text.includes('unsendable')) say({notSent: 'not plain data'});"
        "  else e.detail.forEach((r, index) => r.cmd === 'malformed' &&"
        "    say({notSent: 'malformed', index})); });"
        "var outcomes = {};"
        "for (const cmd of ['sendable', 'unsendable', 'malformed', 'also sendable'])"
        "  window.__KESTROVIA_INTERNALS__.invoke(cmd).then(() => outcomes[cmd] = 'ok',"
        "    (e) => outcomes[cmd] = 'error ' + e);");
    EXPECT_EQ(engine.run("JSON.stringify(outcomes)"),
              R"({"unsendable":"error not plain data","malformed":"error malformed"})");
    // Said by anyone outside a hand-over, a refusal fails no waiting call.
    engine.run(
        "for (const index of [undefined, 0, 1, 2, 3]) document.dispatchEvent(new CustomEvent("
        "  'kestrovia-bridge-answer', {detail: {notSent: 'forged', index}}));");
    EXPECT_EQ(engine.run("JSON.stringify(outcomes)"),
              R"({"unsendable":"error not plain data","malformed":"error malformed"})");

    // A page callback that throws on its refusal does not keep the rest of
    // the batch from failing.
    engine.run(
        "const internals = window.__KESTROVIA_INTERNALS__;"
        "const thrower = internals.registerCallback(() => {"
        "  outcomes.thrower = 'ran'; throw new Error('page fault'); });"
        "internals.postMessage({cmd: 'malformed', callback: 100, error: thrower});"
        "internals.invoke('malformed').then(() => outcomes.after = 'ok',"
        "  (e) => outcomes.after = 'error ' + e);");
    EXPECT_EQ(engine.run("outcomes.thrower + ', ' + outcomes.after"), "ran, error malformed");
}

// The bridge world's half takes only well-formed requests, adds the key and
// sends them by the invoke scheme or, for an envelope, by page message.
TEST(PageScripts, TheBridgeWorldChecksEachRequestAndAddsTheKey) {
    Engine engine;
    ASSERT_EQ(engine.run(bridge), "undefined");
    engine.run(
        "var notSent = []; document.addEventListener('kestrovia-bridge-answer',"
        "  (e) => notSent.push(e.detail));");
    const auto request = [&](std::string_view detail) {
        engine.run(
            "sent.length = 0; logged.length = 0; notSent.length = 0;"
            "document.dispatchEvent(new CustomEvent("
            "'kestrovia-bridge-request', {detail: " +
            std::string(detail) + "}));");
        return engine.run(
            "JSON.stringify(sent.map(([kind, a, b]) => kind === 'fetch' ?"
            "  [a, b.method, b.body, Object.entries(b.headers)] : [kind, a]))");
    };
    EXPECT_EQ(request(R"([{kind: 'scheme', cmd: 'plugin:window|start_dragging', callback: 1,)"
                      R"( error: 2, contentType: 'application/json', data: '{}',)"
                      R"( headers: {'X-A': 'b', 'kestrovia-invoke-key': 'forged'}}])"),
              R"([["kestrovia-ipc://localhost/plugin%3Awindow%7Cstart_dragging","POST","{}",)"
              R"([["X-A","b"],["Content-Type","application/json"],["Kestrovia-Callback","1"],)"
              R"(["Kestrovia-Error","2"],["Kestrovia-Invoke-Key","HelloWorldHelloWorld"]]]])");
    // The malformed request second in a batch: the first is still sent.
    const std::string good =
        "{kind: 'scheme', cmd: 'x', callback: 1, error: 2, contentType: 'application/json', "
        "data: '{}'}, ";
    struct Case {
        std::string_view detail;
        // What the page world is told: the request's place in the batch, or
        // "whole" for the batch as a whole.
        std::string_view refused;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"null", "whole"},
             {"'text'", "whole"},
             {"{kind: 'scheme', cmd: 'x', callback: 1, error: 2, contentType: "
              "'application/json', data: '{}'}",
              "whole"},
             {"[null]", "1"},
             {"['text']", "1"},
             {"[{kind: 'scheme', cmd: 7, callback: 1, error: 2, contentType: 'application/json', "
              "data: '{}'}]",
              "1"},
             {"[{kind: 'scheme', cmd: 'x', callback: -1, error: 2, contentType: "
              "'application/json', data: '{}'}]",
              "1"},
             {"[{kind: 'scheme', cmd: 'x', callback: 1, error: 2 ** 32, contentType: "
              "'application/json', data: '{}'}]",
              "1"},
             {"[{kind: 'scheme', cmd: 'x', callback: 1, error: 2, contentType: 'text/plain', "
              "data: '{}'}]",
              "1"},
             {"[{kind: 'scheme', cmd: 'x', callback: 1, error: 2, contentType: "
              "'application/json', data: {}}]",
              "1"},
             {"[{kind: 'message', text: '[1]'}]", "1"},
             {"[{kind: 'message', text: '{\"callback\": 1}'}]", "1"},
             {"[{kind: 'message', text: 'not json'}]", "1"},
             {"[{kind: 'message', text: JSON.stringify({callback: 1, error: 2, "
              "payload: 'x'.repeat(1048576)})}]",
              "1"},
             {"[{kind: 'other'}]", "1"},
         }) {
        // Put the good request first in every batch.
        std::string detail(c.detail);
        const bool batch = detail.starts_with('[');
        if (batch) {
            detail.insert(1, good);
        }
        const std::string sent = request(detail);
        EXPECT_EQ(engine.run("sent.length"), batch ? "1" : "0") << c.detail;
        EXPECT_EQ(sent.starts_with(R"([["kestrovia-ipc://localhost/x")"), batch) << sent;
        EXPECT_EQ(engine.run("logged.length"), "1") << "a console error for " << c.detail;
        EXPECT_EQ(engine.run("notSent.filter((d) => typeof d.notSent === 'string')"
                             "  .map((d) => d.index === undefined ? 'whole' : d.index).join()"),
                  c.refused)
            << c.detail;
    }
    EXPECT_EQ(request(R"([{kind: 'message', text: '{"cmd":"x","callback":5,"error":6,)"
                      R"("__kestroviaInvokeKey":"forged"}'}])"),
              R"([["message","{\"cmd\":\"x\",\"callback\":5,\"error\":6,)"
              R"(\"__kestroviaInvokeKey\":\"HelloWorldHelloWorld\",)"
              R"(\"__kestroviaPageAddress\":\"https://app.kestrovia.de/dashboard\"}"]])");
    // The page cannot name another page for its message: the bridge's world
    // writes its own document's address over whatever the text says.
    EXPECT_EQ(request(R"([{kind: 'message', text: '{"cmd":"x","callback":5,"error":6,)"
                      R"("__kestroviaPageAddress":"kestrovia://localhost/"}'}])"),
              R"([["message","{\"cmd\":\"x\",\"callback\":5,\"error\":6,)"
              R"(\"__kestroviaPageAddress\":\"https://app.kestrovia.de/dashboard\",)"
              R"(\"__kestroviaInvokeKey\":\"HelloWorldHelloWorld\"}"]])");
}

// Helpers for the bridge world's tests: its answers to the page world, and a
// batch handed over as the page world hands one.
constexpr std::string_view bridge_world_rig = R"js(
var answers = [];
document.addEventListener('kestrovia-bridge-answer', (e) => answers.push(e.detail));
const handOver = (requests) => document.dispatchEvent(
  new CustomEvent('kestrovia-bridge-request', {detail: requests}));
const message = (id, size) => ({kind: 'message', text: JSON.stringify(
  {cmd: 'x', callback: id, error: id + 1, payload: 'x'.repeat(size)})});
const scheme = (cmd) => ({kind: 'scheme', cmd, callback: 1, error: 2,
  contentType: 'application/json', data: '{}'});
const said = () => JSON.stringify(answers.splice(0));
)js";

// Page messages posted and unanswered stay within the budget, in order, and
// each reply, whatever it is, settles its call and gives its share back.
TEST(PageScripts, TheBridgeWorldKeepsPageMessagesInFlightWithinItsBudget) {
    Engine engine;
    ASSERT_EQ(engine.run(bridge), "undefined");
    engine.run(bridge_world_rig);
    // Five of 900,000 characters: two fit the budget of 2 MiB.
    engine.run("handOver([1, 3, 5, 7, 9].map((id) => message(id, 900000)));");
    EXPECT_EQ(engine.run("sent.length"), "2");
    engine.run(R"(replies[0].resolve('{"success":false,"value":"refused"}');)");
    EXPECT_EQ(engine.run("sent.length"), "3");
    EXPECT_EQ(engine.run("said()"), R"([{"callback":1,"id":2,"value":"refused"}])");
    EXPECT_EQ(engine.run("JSON.parse(sent[2][1]).callback"), "5") << "in the order handed over";

    // A reading error goes to the console as a JSON string and fails the call.
    engine.run("logged.length = 0; replies[1].reject(new Error('invalid page message: it is not JSON'));");
    EXPECT_EQ(engine.run("logged.join()"), R"("invalid page message: it is not JSON")");
    EXPECT_EQ(engine.run("said()"),
              R"([{"callback":3,"id":4,"value":"invalid page message: it is not JSON"}])");
    engine.run("replies[2].resolve(undefined);");
    EXPECT_EQ(engine.run("said()"),
              R"([{"callback":5,"id":6,"value":"the shell did not answer the command request"}])");
    engine.run("replies[3].resolve('not JSON');");
    EXPECT_EQ(engine.run("answers[0].id + ' ' + said().includes('the answer could not be read')"),
              "8 true");
    EXPECT_EQ(engine.run("sent.length"), "5");

    // Small messages pipeline freely beside a large one in flight.
    engine.run("handOver(Array.from({length: 2000}, (_, i) => message(100 + 2 * i, 10)));");
    EXPECT_EQ(engine.run("sent.length"), "2005");
}

// The bound and the budget count what the shell counts: the UTF-8 bytes of
// the message as posted, which can be far more than the page's text has
// characters. Each case makes messages of an exact posted size out of
// elements that the bridge's world writes as `written` bytes each.
TEST(PageScripts, TheBridgeWorldCountsTheUtf8BytesOfWhatItPosts) {
    struct Case {
        std::string_view name;
        std::string_view element;  // JavaScript for one element of the page's text
        int written;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"ASCII", R"('"x"')", 3},
             {"two-byte characters", R"('"\u00e9"')", 4},
             {"three-byte characters", R"('"\u20ac"')", 5},
             {"four-byte characters", R"('"\ud83d\ude00"')", 6},
             {"lone surrogates, written as escapes", R"('"\ud800"')", 8},
             {"numbers, written in full", "'1e20'", 21},
         }) {
        Engine engine;
        ASSERT_EQ(engine.run(bridge), "undefined");
        engine.run(bridge_world_rig);
        const std::string written = std::to_string(c.written);
        engine.run(R"js(
const textOf = (id, count, pad) => '{"cmd":"x","callback":' + id + ',"error":' + (id + 1) +
  ',"pad":"' + 'p'.repeat(pad) + '","payload":[' + Array(count).fill()js" +
                   std::string(c.element) + R"js().join() + ']}';
// The posted size of a message without elements: all ASCII.
handOver([{kind: 'message', text: textOf(10, 0, 0)}]);
const overhead = sent[0][1].length;
replies[0].resolve('{}');
sent.length = 0;
const sized = (id, bytes) => {
  const count = Math.floor((bytes - overhead + 1) / ()js" +
                   written + R"js( + 1));
  const used = overhead + count * ()js" +
                   written + R"js( + 1) - 1;
  return {kind: 'message', text: textOf(id, count, bytes - used)};
};)js");
        const auto posted_bytes = [&](int index) {
            return engine.run("sent[" + std::to_string(index) + "][1]").size();
        };

        engine.run("handOver([sized(10, 1048576)]);");
        ASSERT_EQ(engine.run("sent.length"), "1") << c.name;
        EXPECT_EQ(posted_bytes(0), max_page_message_bytes) << c.name;
        engine.run("answers.length = 0; handOver([sized(12, 1048577)]);");
        EXPECT_EQ(engine.run("sent.length"), "1") << c.name << ": one byte over is not posted";
        EXPECT_EQ(engine.run("answers.map((a) => a.notSent).join()"),
                  "a page message of 1048577 bytes is over the limit of 1048576; it was not sent")
            << c.name;
        engine.run("for (const r of replies.splice(0)) r.resolve('{}'); sent.length = 0;");

        // Three that fill the budget of 2 MiB all go; three of a byte more, two.
        engine.run("handOver([10, 12, 14].map((id) => sized(id, 699050)));");
        EXPECT_EQ(engine.run("sent.length"), "3") << c.name;
        EXPECT_EQ(posted_bytes(2), 699050U) << c.name;
        engine.run("for (const r of replies.splice(0)) r.resolve('{}'); sent.length = 0;");
        engine.run("handOver([20, 22, 24].map((id) => sized(id, 699051)));");
        EXPECT_EQ(engine.run("sent.length"), "2") << c.name;
    }
}

// Whatever throws while a hand-over is handled fails that call with a text;
// the rest of the batch goes on.
TEST(PageScripts, TheBridgeWorldSettlesEveryCallWhenAStepThrows) {
    Engine engine;
    ASSERT_EQ(engine.run(bridge), "undefined");
    engine.run(bridge_world_rig);
    struct Case {
        std::string_view name;
        std::string_view hand_over;
        std::string_view answered;  // what the page world is told
    };
    for (const Case& c : std::initializer_list<Case>{
             {"a command that is not valid UTF-16", "handOver([scheme('x\\uD800'), scheme('y')]);",
              R"([{"notSent":"a command request was not sent: URIError: )"
              R"(String contained an illegal UTF-16 sequence.","index":0}])"},
             {"a detail that cannot be read",
              "document.dispatchEvent({type: 'kestrovia-bridge-request',"
              "  get detail() { throw new Error('clone failed'); }}); handOver([scheme('y')]);",
              R"([{"notSent":"a command request that is not plain data was not sent: )"
              R"(Error: clone failed"}])"},
             {"a page message the engine will not post",
              "webkit.messageHandlers.kestroviaIpc.postMessage = () => {"
              "  throw new TypeError('not now'); }; handOver([message(1, 1), scheme('y')]);",
              R"([{"callback":1,"id":2,"value":"the page message was not sent: TypeError: not now"}])"},
         }) {
        engine.run("sent.length = 0; answers.length = 0;");
        engine.run(c.hand_over);
        EXPECT_EQ(engine.run("said()"), c.answered) << c.name;
        EXPECT_EQ(engine.run("sent.map(([kind, url]) => kind === 'fetch' && url).join()"),
                  "kestrovia-ipc://localhost/y")
            << c.name << ": the rest of the batch still goes";
    }
}

// A call that the page's own payload or options keep from being handed over
// fails with what they threw, and keeps nothing; calls beside it go on.
TEST(PageScripts, ThePageWorldFreesACallItCannotHandOver) {
    Engine engine;
    ASSERT_EQ(engine.run(page_internals_script()), "undefined");
    engine.run(
        "var outcomes = [];"
        "const note = (promise) => promise.then((v) => outcomes.push('ok ' + v),"
        "  (e) => outcomes.push('error ' + e.message));"
        "note(internals().invoke('x', {}, {get headers() { throw new Error('page getter'); }}));"
        "note(internals().invoke('x', {toJSON() { throw new Error('page toJSON'); }}));"
        "internals().invoke('y');"
        "function internals() { return window.__KESTROVIA_INTERNALS__; }");
    EXPECT_EQ(engine.run("outcomes.join()"), "error page getter,error page toJSON");
    EXPECT_EQ(engine.run("JSON.parse(crossings[0]).map((r) => r.cmd + ' ' + r.callback).join()"),
              "y 5");
    engine.run("logged.length = 0; for (const id of [1, 2, 3, 4]) internals().runCallback(id, 0);");
    EXPECT_EQ(engine.run("logged.length"), "4") << "no callback is left waiting";
}

}  // namespace
}  // namespace kestrovia::shell
