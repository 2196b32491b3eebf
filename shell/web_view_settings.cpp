/*
 * Derives web-view start settings from plain inputs: whether the automation variable holds exactly
 * "true", the profile folder under the user's data folder, and engine language tags from locale
 * names.
 */
#include "shell/web_view_settings.hpp"

#include <algorithm>

#include "shell/http_message.hpp"

namespace kestrovia::shell {

bool automation_switch_on(const char* value) {
    return value != nullptr && std::string_view(value) == "true";
}

std::optional<std::string> profile_folder(std::string_view data_home, std::string_view identifier,
                                          bool automation) {
    if (automation || data_home.empty()) {
        return std::nullopt;
    }
    std::string folder(data_home);
    // data_home is not empty here, so back() is valid; a slash already at the end is not doubled.
    if (folder.back() != '/') {
        folder += '/';
    }
    folder += identifier;
    return folder;
}

std::vector<std::string> preferred_languages(const std::vector<std::string_view>& locale_names) {
    std::vector<std::string> tags;
    for (std::string_view name : locale_names) {
        // Drop the encoding and the modifier: "de_DE.UTF-8@euro" is "de_DE".
        name = name.substr(0, name.find_first_of(".@"));
        if (name.empty() || name == "C" || name == "POSIX") {
            continue;
        }
        std::string tag;
        for (const char c : name) {
            tag += c == '_' ? '-' : ascii_lower(c);
        }
        // A linear search keeps first occurrences in their order: "de_DE" followed by
        // "de_DE.UTF-8" gives a single "de-de".
        if (std::find(tags.begin(), tags.end(), tag) == tags.end()) {
            tags.push_back(std::move(tag));
        }
    }
    return tags;
}

}  // namespace kestrovia::shell
