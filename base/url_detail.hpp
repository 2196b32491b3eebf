// Pieces of the URL parser shared by its source files; not for other users.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "base/url.hpp"

namespace kestrovia::base::url::detail {

// The standard's percent-encode sets. Each holds every byte above 0x7E, so
// encoding UTF-8 byte by byte is "UTF-8 percent-encode" of each code point.
enum class EncodeSet : std::uint8_t {
    c0_control,
    fragment,
    query,
    special_query,
    path,
    userinfo,
};

bool in_encode_set(unsigned char byte, EncodeSet set) noexcept;

// The value of one hexadecimal digit, or -1.
inline int hex_digit(char c) noexcept {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

inline void percent_encode_append(std::string& out, char c, EncodeSet set) {
    const auto byte = static_cast<unsigned char>(c);
    if (!in_encode_set(byte, set)) {
        out += c;
        return;
    }
    static constexpr char hex[] = "0123456789ABCDEF";
    out += '%';
    out += hex[byte >> 4];
    out += hex[byte & 0xF];
}

bool is_valid_utf8(std::string_view bytes) noexcept;

struct Host {
    HostKind kind = HostKind::none;
    std::string text;  // the serialised host: IPv6 in brackets
};

// The host parser; `is_opaque` for non-special schemes. `input` is not empty
// unless `is_opaque`.
Result<Host, ParseError> parse_host(std::string_view input, bool is_opaque);

}  // namespace kestrovia::base::url::detail
