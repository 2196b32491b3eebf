#include "base/z85.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/fatal.hpp"
#include "base/random.hpp"

namespace kestrovia::base {
namespace {

// The alphabet as ZeroMQ RFC 32 prints it, kept apart from the encoder's copy.
constexpr std::string_view rfc_alphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

// The program never decodes; this decoder exists to check the encoder.
std::optional<std::vector<std::uint8_t>> z85_decode(std::string_view text) {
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

TEST(Z85Encode, RfcTestVector) {
    const std::array<std::uint8_t, 8> bytes = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
    EXPECT_EQ(z85_encode(bytes), "HelloWorld");
}

TEST(Z85Encode, FixedCases) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::string text;
    };
    const Case cases[] = {
        {{}, ""},
        {{0x00, 0x00, 0x00, 0x00}, "00000"},
        {{0x00, 0x00, 0x00, 0x54}, "0000#"},
        {{0x00, 0x00, 0x00, 0x55}, "00010"},
        {{0x12, 0x34, 0x56, 0x78}, "5&rTl"},
        {{0x80, 0x00, 0x00, 0x00}, "Fb/MH"},
        {{0xFF, 0xFF, 0xFF, 0xFF}, "%nSc0"},
        {{0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x00, 0x00, 0x01}, "?MsJX00001"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(z85_encode(c.bytes), c.text);
    }
}

TEST(Z85Encode, AlphabetIsTheRfcs) {
    EXPECT_EQ(z85_alphabet, rfc_alphabet);
}

TEST(Z85Encode, RandomKeysRoundTrip) {
    for (int round = 0; round < 200; ++round) {
        std::array<std::uint8_t, 16> key;
        fill_random(key);
        const std::string text = z85_encode(key);
        ASSERT_EQ(text.size(), 20u);
        const auto decoded = z85_decode(text);
        ASSERT_TRUE(decoded.has_value()) << text;
        EXPECT_EQ(*decoded, std::vector<std::uint8_t>(key.begin(), key.end())) << text;
    }
}

TEST(Z85Encode, LengthNotAMultipleOfFourIsFatal) {
    for (const std::size_t length : {1u, 2u, 3u, 5u, 15u}) {
        const std::vector<std::uint8_t> bytes(length, 0x41);
        ::testing::internal::CaptureStderr();
        const auto encoded = guard([&] { return z85_encode(bytes); });
        ::testing::internal::GetCapturedStderr();
        ASSERT_FALSE(encoded) << length;
        EXPECT_EQ(encoded.error().message, "z85 input of " + std::to_string(length) +
                                               " bytes is not a multiple of 4 bytes long");
    }
}

}  // namespace
}  // namespace kestrovia::base
