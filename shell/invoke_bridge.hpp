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

#include "base/url.hpp"
#include "context/access_table.hpp"
#include "shell/access_decision.hpp"
#include "shell/http_message.hpp"
#include "shell/invoke_key.hpp"
#include "shell/invoke_request.hpp"
#include "shell/plugin_registry.hpp"

namespace kestrovia::shell {

enum class BodyKind { json, bytes };

// A request that has passed the form check.
struct CommandCall {
    std::string command;
    std::uint32_t callback_id = 0;
    std::uint32_t error_id = 0;
    std::string key;
    base::url::Url page;
    std::vector<HeaderField> headers;
    BodyKind body_kind = BodyKind::json;
    // A page message carries its payload; over the scheme it is read later.
    std::optional<nlohmann::json> payload;
};

// Over the invoke scheme: the call, or the answer that ends the request here
// (OPTIONS, a method other than POST, a malformed POST).
std::variant<CommandCall, HttpResponse> read_scheme_request(std::string_view method,
                                                            std::string_view path,
                                                            std::span<const HeaderField> headers);

// By page message: the call, or the reading error for the page's console.
base::Result<CommandCall, std::string> read_page_message(std::string_view json,
                                                         std::string_view page_address);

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
// that names neither key).
std::optional<InvokeOutcome> handle_call(const Bridge& bridge, const Caller& caller,
                                         CommandCall call, std::function<InvokeBody()> read_body);

// The answer over the invoke scheme: always status 200.
HttpResponse scheme_answer(const InvokeOutcome& outcome);

// The script that hands a page-message answer to the page's callbacks.
std::string page_message_answer(std::uint32_t callback_id, std::uint32_t error_id,
                                const InvokeOutcome& outcome);

// The script that writes a reading error to the page's console.
std::string console_error_script(std::string_view error);

}  // namespace kestrovia::shell
