/*
 * Builds the page-side bridge scripts by text substitution: placeholder tokens in the script
 * sources are replaced with constants, the run's key or other script text. String values go in
 * through wrap_json_text so they arrive as JS expressions, and numbers go in as plain decimal
 * text.
 */
#include "shell/bridge_script.hpp"

#include <nlohmann/json.hpp>

#include "base/fatal.hpp"
#include "shell/page_script_sources.hpp"

namespace kestrovia::shell {
namespace {

// Search resumes just past the inserted value, so text inside a substituted value is never
// rescanned for the placeholder.
void replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
    for (std::size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size())) {
        text.replace(at, placeholder.size(), value);
    }
}

std::string render_page_internals() {
    std::string script(scripts::page_bridge);
    replace_all(script, "__KESTROVIA_PAYLOAD_ENCODER__", scripts::payload_encoder);
    replace_all(script, "__KESTROVIA_CHANNEL_FETCH_COMMAND__",
                wrap_json_text(channel_fetch_command));
    return script;
}

}  // namespace

// nlohmann's dump throws on invalid UTF-8, and that ends the process here; for the value it's,
// dump gives "it's" and the result is JSON.parse('"it\'s"').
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
    std::string script(scripts::invoke_sender);
    replace_all(script, "__KESTROVIA_OS_NAME__", wrap_json_text(operating_system_name));
    replace_all(script, "__KESTROVIA_MAX_PAGE_MESSAGE_BYTES__",
                std::to_string(max_page_message_bytes));
    replace_all(script, "__KESTROVIA_PAGE_MESSAGE_BUDGET__", std::to_string(page_message_budget));
    replace_all(script, "__KESTROVIA_INVOKE_KEY__", wrap_json_text(key.text));
    return script;
}

// Rendered once, on the first call; the static keeps the returned view valid for the whole
// process.
std::string_view page_internals_script() {
    static const std::string script = render_page_internals();
    return script;
}

}  // namespace kestrovia::shell
