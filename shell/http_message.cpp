/*
 * Header lookup uses a byte-by-byte, case-insensitive comparison limited to the ASCII letters A to
 * Z, so the process locale never changes the result.
 */
#include "shell/http_message.hpp"

#include <algorithm>

namespace kestrovia::shell {

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept {
    // The four-iterator std::equal returns false when the lengths differ, so "Host" does not match
    // "Hostname".
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

std::optional<std::string_view> find_header(std::span<const HeaderField> headers,
                                            std::string_view name) {
    for (const HeaderField& field : headers) {
        if (equal_ignoring_ascii_case(field.name, name)) {
            // The view points into the caller's fields and is valid only while they live.
            return field.value;
        }
    }
    return std::nullopt;
}

}  // namespace kestrovia::shell
