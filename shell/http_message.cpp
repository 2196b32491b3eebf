#include "shell/http_message.hpp"

#include <algorithm>
#include <cctype>

namespace kestrovia::shell {

std::optional<std::string_view> find_header(std::span<const HeaderField> headers,
                                            std::string_view name) {
    const auto same = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    };
    for (const HeaderField& field : headers) {
        if (std::equal(field.name.begin(), field.name.end(), name.begin(), name.end(), same)) {
            return field.value;
        }
    }
    return std::nullopt;
}

}  // namespace kestrovia::shell
