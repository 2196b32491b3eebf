// Z85 encoding: every byte string whose length is a multiple of four.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/z85.hpp"
#include "fuzz/fuzz_check.hpp"

namespace {

// Decoding, written from the RFC apart from the encoder.
std::optional<std::vector<std::uint8_t>> z85_decode(std::string_view text) {
    if (text.size() % 5 != 0) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    for (std::size_t at = 0; at < text.size(); at += 5) {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < 5; ++i) {
            const std::size_t digit = kestrovia::base::z85_alphabet.find(text[at + i]);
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size - size % 4);
    const std::string text = kestrovia::base::z85_encode(bytes);
    FUZZ_REQUIRE(text.size() == bytes.size() / 4 * 5);
    // Safe to put inside a quoted string or a header value as it is.
    FUZZ_REQUIRE(text.find_first_of("\"'\\\r\n") == std::string::npos);
    const auto decoded = z85_decode(text);
    FUZZ_REQUIRE(decoded.has_value());
    FUZZ_REQUIRE(std::equal(decoded->begin(), decoded->end(), bytes.begin(), bytes.end()));
    return 0;
}
