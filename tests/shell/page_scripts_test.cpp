#include "shell/page_scripts.hpp"

#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <string>
#include <string_view>
#include <vector>

#include "context/app_config.hpp"
#include "shell/bridge_script.hpp"
#include "shell/invoke_key.hpp"

#if defined(KESTROVIA_SANITIZE)
// The engine keeps its pointers in memory of its own allocator, which the
// leak checker does not scan: what it mallocs looks lost when it is not.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libjavascriptcoregtk-4.1.so\n";
}
#endif

namespace kestrovia::shell {
namespace {

const std::string bridge = render_bridge_script(invoke_key_from_bytes({}));

TEST(PageScripts, FreezingIsAddedLastAndOnlyWhenSet) {
    struct Case {
        bool freeze;
        std::vector<std::string_view> expected;
    };
    const Case cases[] = {
        {false, {page_internals_script(), bridge}},
        {true, {page_internals_script(), bridge, freeze_prototypes_script}},
    };
    for (const Case& c : cases) {
        context::SecuritySettings security;
        security.freeze_prototypes = c.freeze;
        EXPECT_EQ(page_scripts(security, bridge), c.expected) << c.freeze;
    }
    EXPECT_EQ(page_scripts(context::make_app_config().app.security, bridge),
              (std::vector<std::string_view>{page_internals_script(), bridge}));
}

// One virtual machine for the whole run, never released: tearing one down
// calls the instrumented copy of libstdc++'s shared_ptr release from the
// engine, whose classes the sanitizer build's vptr check does not know.
JSCVirtualMachine* shared_machine() {
    static JSCVirtualMachine* const machine = jsc_virtual_machine_new();
    return machine;
}

// A JavaScript engine without a page: enough to run the scripts in order.
class Engine {
  public:
    Engine() : context_(jsc_context_new_with_virtual_machine(shared_machine())) {
        run("globalThis.window = globalThis;"
            "globalThis.fetch = function () { return new Promise(function () {}); };");
    }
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
    for (const std::string_view script : page_scripts(security, bridge)) {
        ASSERT_EQ(engine.run(script), "undefined") << script.substr(0, 60);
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

}  // namespace
}  // namespace kestrovia::shell
