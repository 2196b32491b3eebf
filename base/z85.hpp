// Z85 encoding (ZeroMQ RFC 32): four bytes to five printable characters.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kestrovia::base {

// The 85 digits in value order. None of them is a quotation mark, an
// apostrophe, a backslash or a control character.
inline constexpr std::string_view z85_alphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

// Encodes `bytes` in big-endian groups of four, five digits per group, most
// significant digit first. A length that is not a multiple of four is a
// programming error and a fatal failure.
std::string z85_encode(std::span<const std::uint8_t> bytes);

}  // namespace kestrovia::base
