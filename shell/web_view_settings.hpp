// The web view's start settings that do not need a display.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrovia::shell {

// Set to exactly "true", the web view can be driven by WebDriver.
inline constexpr std::string_view automation_switch = "KESTROVIA_AUTOMATION";

bool automation_switch_on(const char* value);

// Where the web view keeps cookies, storage and cache: the user's data folder
// joined with the application identifier. Nothing with automation on.
std::optional<std::string> profile_folder(std::string_view data_home, std::string_view identifier,
                                          bool automation);

// Locale names ("de_DE.UTF-8", "de", "C") as the language tags the engine
// takes ("de-de", "de"), in order, without duplicates or the C locale.
std::vector<std::string> preferred_languages(const std::vector<std::string_view>& locale_names);

}  // namespace kestrovia::shell
