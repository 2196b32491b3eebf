// The shell's side of the invoke bridge: reading a command request in either
// of its forms, the checks in order (form, page kind, key, access table),
// dispatch, and the answer in the form the request came in.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "base/url.hpp"
#include "context/access_table.hpp"
#include "shell/access_decision.hpp"
#include "shell/http_message.hpp"
#include "shell/invoke_key.hpp"
#include "shell/invoke_request.hpp"
#include "shell/plugin_registry.hpp"

namespace kestrovia::shell {

enum class BodyKind { json, bytes };

// The depth at which Chromium's JSON reader stops: far beyond any real
// command, and shallow enough that no value built from a page can overflow
// the stack when it is copied or destroyed.
inline constexpr std::size_t max_json_depth = 200;

// A JSON text from a page (a page message, or a JSON body over the invoke
// scheme): no longer than max_page_message_bytes, nested no deeper than
// max_json_depth. The error names the fault, never the text.
base::Result<nlohmann::json, std::string> read_json_text(std::string_view text);

enum class RequestForm { scheme, page_message };

// A request that has passed the form check.
struct CommandCall {
    RequestForm form = RequestForm::scheme;
    std::string command;
    std::uint32_t callback_id = 0;
    std::uint32_t error_id = 0;
    std::string key;
    // The page that sent it: over the invoke scheme the engine's Origin, by
    // page message the address of the document that posted it.
    base::url::Url page;
    // By page message: the main frame's committed address when the message
    // came (none when it had none, or none that is a URL). A page message is
    // a local page's only when this is local too: the document that posted
    // it may be gone, and the web view on its next page.
    std::optional<base::url::Url> main_frame;
    std::vector<HeaderField> headers;
    BodyKind body_kind = BodyKind::json;
    // A page message's whole text, from which its payload is read only when a
    // command needs it; over the scheme the body is read from the engine.
    std::optional<std::string> message;
};

// Over the invoke scheme: the call, or the answer that ends the request here
// (OPTIONS, a method other than POST, a malformed POST).
std::variant<CommandCall, HttpResponse> read_scheme_request(std::string_view method,
                                                            std::string_view path,
                                                            std::span<const HeaderField> headers);

// By page message: the call, or the reading error for the calling frame.
// The page is the one the bridge's world wrote into the message;
// `main_frame_address` is the address the web view had committed for its
// main frame when the message came (empty when none). Safe on any thread.
base::Result<CommandCall, std::string> read_page_message(std::string json,
                                                         std::string_view main_frame_address);

// Data queued for the page to fetch by channel id.
class ChannelQueue {
  public:
    void push(std::uint32_t id, InvokeBody data);
    std::optional<InvokeBody> take(std::uint32_t id);

  private:
    std::map<std::uint32_t, InvokeBody> queued_;
};

// The channel fetch command: the queued data under the id in the request's
// channel id header.
InvokeOutcome fetch_channel_data(ChannelQueue& channels, std::span<const HeaderField> headers);

struct Caller {
    std::string_view window;
    std::string_view webview;
};

struct Bridge {
    const InvokeKey& key;
    const context::AccessTable& access_table;
    std::mutex& access_table_lock;
    PageKindRules page_kind_rules;
    const PluginRegistry& plugins;
    ChannelQueue& channels;
    const InvokeHandler& invoke_handler;
};

// The checks after the form, then dispatch. Nothing when the key is wrong:
// the request is dropped without an answer (and a line on standard error
// that names neither key). `read_body` reads a scheme request's body; a page
// message's payload is read from its text.
std::optional<InvokeOutcome> handle_call(const Bridge& bridge, const Caller& caller,
                                         CommandCall call, BodyReader read_body);

// The answer over the invoke scheme: always status 200.
HttpResponse scheme_answer(const InvokeOutcome& outcome);

// The reply to a page message, as JSON text for the bridge script:
// {"success":<bool>,"value":<the value>} (raw bytes as an array of numbers).
std::string page_message_answer(const InvokeOutcome& outcome);

}  // namespace kestrovia::shell
