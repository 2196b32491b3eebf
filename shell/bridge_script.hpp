// The page side of the invoke bridge: the shell's script template and its
// rendering with this run's key.
#pragma once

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
inline constexpr std::string_view channel_fetch_command = "plugin:__kestrovia_channel|fetch";
inline constexpr std::string_view operating_system_name = "linux";

// `value` as a JSON string inside `JSON.parse('…')`, with every backslash and
// apostrophe of the JSON text escaped once more for the single-quoted literal.
std::string wrap_json_text(std::string_view value);

// The template filled in order: payload encoder (raw script), operating
// system name, channel fetch command, key (the last three as wrapped JSON).
std::string render_bridge_script(const InvokeKey& key);

// The script that sets up the page-side internals object the bridge script
// installs itself on; it runs first in every frame.
std::string_view page_internals_script();

}  // namespace kestrovia::shell
