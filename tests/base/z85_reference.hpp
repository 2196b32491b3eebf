// A Z85 decoder written from ZeroMQ RFC 32 apart from the encoder, with the
// alphabet as the RFC prints it. The program never decodes; the tests and
// the fuzz target use it to check the encoder.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kestrovia::test {

inline constexpr std::string_view rfc_alphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

inline std::optional<std::vector<std::uint8_t>> z85_decode(std::string_view text) {
    if (text.size() % 5 != 0) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    for (std::size_t group = 0; group < text.size(); group += 5) {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < 5; ++i) {
            const auto digit = rfc_alphabet.find(text[group + i]);
            if (digit == std::string_view::npos) {
                return std::nullopt;
            }
            value = value * 85 + digit;
        }
        if (value > 0xFFFFFFFF) {
            return std::nullopt;
        }
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    }
    return bytes;
}

}  // namespace kestrovia::test
