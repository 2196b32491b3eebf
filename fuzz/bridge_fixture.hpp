// The bridge as the program sets it up (the real catalogue and access table,
// the built-in plugins, the app origin), and what must hold for every call
// that passed the form check, however the page made it.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "context/access_table.hpp"
#include "context/permission_catalogue.hpp"
#include "fuzz/fuzz_check.hpp"
#include "shell/invoke_bridge.hpp"
#include "shell/plugin_registry.hpp"

namespace kestrovia::fuzz {

// The key that the seeds carry where they mean to pass the key check.
inline const shell::InvokeKey bridge_key{"FuzzKeyFuzzKeyFuzzKey"};

class BridgeFixture {
  public:
    BridgeFixture() {
        for (const std::string_view name : shell::built_in_plugins) {
            (void)plugins_.register_plugin(std::string(name));
        }
    }

    // Runs the checks after the form and holds the answer to the invariants.
    void check(shell::CommandCall call) {
        // Told apart here without the bridge's own rules: the app origin and
        // the invoke scheme's own host are the only local pages, and a page
        // message is local only in a main frame that is local too.
        const auto own = [](const base::url::Url& page) {
            return page.scheme() == "kestrovia" &&
                   (page.hostname() == "localhost" || page.hostname() == "kestrovia-ipc.localhost");
        };
        const bool local = own(call.page) && (call.form == shell::RequestForm::scheme ||
                                              (call.main_frame && own(*call.main_frame)));
        const bool right_key = call.key == bridge_key.text;
        const std::string command = call.command;
        handled_ = 0;
        bodies_read_ = 0;
        const std::optional<shell::InvokeOutcome> outcome =
            shell::handle_call(bridge(), shell::Caller{"main", "main"}, std::move(call),
                               [this]() -> base::Result<shell::InvokeBody, std::string> {
                                   ++bodies_read_;
                                   return shell::InvokeBody(nlohmann::json::object());
                               });

        // A wrong key never gets an answer.
        if (!right_key) {
            FUZZ_REQUIRE(!outcome.has_value());
        }
        // A remote page gets refusals and nothing else: the application's
        // handler is never reached, and the grants hold no plugin command.
        if (!local) {
            FUZZ_REQUIRE(handled_ == 0);
            FUZZ_REQUIRE(!outcome || !outcome->success);
        }
        if (command.starts_with("plugin:")) {
            FUZZ_REQUIRE(!outcome || !outcome->success);
        }
        // The engine is never asked for a body here: nothing that reads one
        // was let through.
        FUZZ_REQUIRE(bodies_read_ == 0);
        if (outcome) {
            const shell::HttpResponse answer = shell::scheme_answer(*outcome);
            FUZZ_REQUIRE(answer.status == 200);
            const auto kind = shell::find_header(answer.headers, "Kestrovia-Response");
            FUZZ_REQUIRE(kind == (outcome->success ? "ok" : "error"));
        }
    }

  private:
    shell::Bridge bridge() {
        return shell::Bridge{bridge_key, table_,    table_lock_, {app_address_, {"kestrovia-ipc"}},
                             plugins_,   channels_, handler_};
    }

    context::AccessTable table_ = context::make_access_table(context::make_permission_catalogue());
    std::mutex table_lock_;
    base::url::Url app_address_ = base::url::parse("kestrovia://localhost/").value();
    shell::PluginRegistry plugins_;
    shell::ChannelQueue channels_;
    int handled_ = 0;
    int bodies_read_ = 0;
    // Succeeds for any command that reaches it, so that reaching it shows.
    shell::InvokeHandler handler_ = [this](shell::InvokeRequest&&) {
        ++handled_;
        return std::optional<shell::InvokeOutcome>(shell::InvokeOutcome::ok(nlohmann::json(1)));
    };
};

}  // namespace kestrovia::fuzz
