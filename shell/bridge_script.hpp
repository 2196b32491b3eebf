// The page side of the invoke bridge: the page world's internals script and
// the sending script of the bridge's own world, rendered with this run's key.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "shell/invoke_key.hpp"

namespace kestrovia::shell {

// Names the page and the shell agree on.
inline constexpr std::string_view invoke_scheme = "kestrovia-ipc";
inline constexpr std::string_view page_message_handler = "kestroviaIpc";
inline constexpr std::string_view key_header = "Kestrovia-Invoke-Key";
inline constexpr std::string_view callback_header = "Kestrovia-Callback";
inline constexpr std::string_view error_header = "Kestrovia-Error";
inline constexpr std::string_view channel_id_header = "Kestrovia-Channel-Id";
inline constexpr std::string_view response_kind_header = "Kestrovia-Response";
inline constexpr std::string_view page_message_key_field = "__kestroviaInvokeKey";
// The address of the document that posted a page message, written in by the
// bridge's world.
inline constexpr std::string_view page_message_address_field = "__kestroviaPageAddress";
inline constexpr std::string_view channel_fetch_command = "plugin:__kestrovia_channel|fetch";
inline constexpr std::string_view operating_system_name = "linux";

// The script world that holds the key and the page-message handler. Page
// scripts run in the page's own world and cannot reach into this one.
inline constexpr std::string_view bridge_world = "kestrovia-bridge";

// A page message is the fallback for command calls the invoke scheme could
// not carry: 1 MiB is far above any such call, and reading the worst-shaped
// one takes a worker about 15 ms (bench/page_message_bench). A JSON body over
// the scheme has the same bound.
inline constexpr std::size_t max_page_message_bytes = std::size_t{1} << 20;

// What each frame's bridge world keeps posted and unanswered, in UTF-8 bytes
// of the messages it posts, as the shell counts them (one message always
// goes): two of the largest, so that reading one overlaps with the engine's
// decoding of the next, and small messages pipeline by the thousand. The
// rest waits in the frame's own web process, where a flood slows only the
// page that sends it.
inline constexpr std::size_t page_message_budget = 2 * max_page_message_bytes;

// What the shell holds of page messages taken and not yet answered, across
// every web view and frame: room for four frames at their full budget. A
// message that does not fit is answered at once with a reading error.
inline constexpr std::size_t max_unanswered_page_message_bytes = 4 * page_message_budget;

// `value` as a JSON string inside `JSON.parse('…')`, with every backslash and
// apostrophe of the JSON text escaped once more for the single-quoted literal.
std::string wrap_json_text(std::string_view value);

// The sending script of the bridge's world: the key, the operating system's
// name (both as wrapped JSON) and the page-message bounds filled in.
std::string render_bridge_script(const InvokeKey& key);

// The page world's script: the internals object with `invoke`, the callbacks
// and the payload encoder. It carries no key. Runs first in every frame.
std::string_view page_internals_script();

}  // namespace kestrovia::shell
