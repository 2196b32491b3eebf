/*
 * Checks the Z85 encoder three ways: against fixed inputs, against the separate reference decoder
 * in random round trips, and through its fatal path for lengths that are not a multiple of four.
 * The encoder's alphabet is compared with the reference alphabet. So the round trip tests the
 * encoding arithmetic, not a table the two share.
 */
#include "base/z85.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/fatal.hpp"
#include "base/random.hpp"
#include "tests/base/z85_reference.hpp"

namespace kestrovia::base {
namespace {

using test::rfc_alphabet;
using test::z85_decode;

TEST(Z85Encode, RfcTestVector) {
    const std::array<std::uint8_t, 8> bytes = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
    EXPECT_EQ(z85_encode(bytes), "HelloWorld");
}

TEST(Z85Encode, FixedCases) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::string text;
    };
    // Worked cases: 0x54 is 84, the last index of the 85-character alphabet, so it encodes as
    // "0000#". 0x55 is 85 = 1·85 + 0, which carries into "00010". The last case shows that groups
    // are encoded in order, four bytes to five characters each.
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
        // Sixteen bytes are four groups, so the text must be exactly 20 characters.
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
        // guard turns the fatal into an error value. The stderr captured around the call is thrown
        // away, so whatever is printed during the failed encode stays out of the test log.
        const auto encoded = guard([&] { return z85_encode(bytes); });
        ::testing::internal::GetCapturedStderr();
        ASSERT_FALSE(encoded) << length;
        EXPECT_EQ(encoded.error().message, "z85 input of " + std::to_string(length) +
                                               " bytes is not a multiple of 4 bytes long");
    }
}

}  // namespace
}  // namespace kestrovia::base
