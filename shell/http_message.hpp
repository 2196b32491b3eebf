// Header fields and responses as the shell's URI schemes answer them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrovia::shell {

struct HeaderField {
    std::string name;
    std::string value;

    friend bool operator==(const HeaderField&, const HeaderField&) = default;
};

// Protocol tokens (header names, media types, directive names, language
// tags) change case in ASCII only: the C library's mapping follows the
// process locale, which GTK takes from the environment, and under a Turkish
// one "I" is not the upper case of "i".
constexpr char ascii_lower(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept;

// The first field of that name, compared without regard to ASCII case.
std::optional<std::string_view> find_header(std::span<const HeaderField> headers,
                                            std::string_view name);

struct HttpResponse {
    std::uint16_t status = 200;
    std::vector<HeaderField> headers;  // in the order they are to be sent
    std::vector<std::uint8_t> body;
};

}  // namespace kestrovia::shell
