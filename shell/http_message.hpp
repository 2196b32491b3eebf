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

// The first field of that name, compared without regard to ASCII case.
std::optional<std::string_view> find_header(std::span<const HeaderField> headers,
                                            std::string_view name);

struct HttpResponse {
    std::uint16_t status = 200;
    std::vector<HeaderField> headers;  // in the order they are to be sent
    std::vector<std::uint8_t> body;
};

}  // namespace kestrovia::shell
