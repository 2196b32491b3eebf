/*
 * Checks invoke keys and the bridge scripts that carry them. invoke_key_from_bytes turns 16 bytes
 * into 20 Z85 characters, and make_invoke_key gives a new key per call. invoke_key_matches accepts
 * only the whole key. wrap_json_text quotes a value for JSON.parse inside a single-quoted literal.
 * render_bridge_script embeds the key exactly once, while page_internals_script contains no trace
 * of it.
 */
#include "shell/bridge_script.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "shell/invoke_key.hpp"

namespace kestrovia::shell {
namespace {

// The 85 characters Z85 encodes into; a key may contain no other character.
constexpr std::string_view z85_alphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

// Counts non-overlapping hits: each search resumes past the whole previous match, so count("aaaa",
// "aa") is 2.
std::size_t count(std::string_view text, std::string_view part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos;
         at = text.find(part, at + part.size())) {
        ++n;
    }
    return n;
}

// Sixty-four calls must give sixty-four distinct keys, each exactly 20 characters from the
// alphabet.
TEST(InvokeKey, IsTwentyZ85CharactersAndFreshEachTime) {
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        const InvokeKey key = make_invoke_key();
        ASSERT_EQ(key.text.size(), 20U);
        EXPECT_EQ(key.text.find_first_not_of(z85_alphabet), std::string::npos) << key.text;
        seen.insert(key.text);
    }
    EXPECT_EQ(seen.size(), 64U);
}

// Z85 turns each 4-byte group into five characters, so 16 bytes give four groups and 20
// characters.
TEST(InvokeKey, EncodesBigEndianGroups) {
    // Z85's own vector, twice: 86 4F D2 6F B5 59 F7 5B is "HelloWorld".
    const std::array<std::uint8_t, 16> bytes = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B,
                                                0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
    EXPECT_EQ(invoke_key_from_bytes(bytes).text, "HelloWorldHelloWorld");
}

// A changed last character, a key one character short and the empty string must all fail.
TEST(InvokeKey, MatchesOnlyTheWholeKey) {
    const InvokeKey key{"HelloWorldHelloWorld"};
    EXPECT_TRUE(invoke_key_matches(key, "HelloWorldHelloWorld"));
    EXPECT_FALSE(invoke_key_matches(key, "HelloWorldHelloWorlD"));
    EXPECT_FALSE(invoke_key_matches(key, "HelloWorldHelloWorl"));
    EXPECT_FALSE(invoke_key_matches(key, ""));
}

// The value first becomes a JSON string. Backslashes and single quotes are then escaped again for
// the surrounding JavaScript literal, so JSON's own backslash escapes appear doubled.
TEST(WrapJsonText, EscapesForASingleQuotedLiteral) {
    struct Case {
        std::string_view value;
        std::string_view wrapped;
    };
    const Case cases[] = {
        {"linux", R"(JSON.parse('"linux"'))"},
        {"", R"(JSON.parse('""'))"},
        {"it's", R"(JSON.parse('"it\'s"'))"},
        {"a\\b", R"(JSON.parse('"a\\\\b"'))"},
        {"say \"hi\"", R"(JSON.parse('"say \\"hi\\""'))"},
        {"line\nbreak", R"(JSON.parse('"line\\nbreak"'))"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wrap_json_text(c.value), c.wrapped) << c.value;
    }
}

// The key must appear exactly once, and only inside its JSON.parse wrapper. The platform value and
// the 1 MiB message limit must be filled in too.
TEST(BridgeScript, CarriesTheKeyOnceAndUnchanged) {
    const InvokeKey key = make_invoke_key();
    const std::string script = render_bridge_script(key);
    EXPECT_EQ(count(script, key.text), 1U);
    EXPECT_EQ(count(script, "JSON.parse('\"" + key.text + "\"')"), 1U);
    EXPECT_EQ(count(script, "__KESTROVIA_"), 0U) << "every placeholder is filled";
    EXPECT_NE(script.find(R"(JSON.parse('"linux"'))"), std::string::npos);
    EXPECT_NE(script.find("const maxMessageBytes = 1048576;"), std::string::npos);
}

TEST(BridgeScript, ThePageWorldGetsNoKey) {
    // Nothing of the key's rendering reaches the page world's script.
    const std::string_view page = page_internals_script();
    // The one value filled in as wrapped JSON is the channel fetch command.
    EXPECT_EQ(count(page, wrap_json_text(channel_fetch_command)), 1U);
    // Only one JSON.parse call may appear, so no second wrapped value, such as a key, has crept
    // into the page script.
    EXPECT_EQ(count(page, "JSON.parse('"), 1U);
    EXPECT_EQ(page.find(page_message_key_field), std::string_view::npos);
    EXPECT_EQ(page.find(key_header), std::string_view::npos);
    // Any placeholder other than these two named ones would be an unfilled value.
    EXPECT_EQ(count(page, "__KESTROVIA_"),
              count(page, "__KESTROVIA_INTERNALS__") + count(page, "__KESTROVIA_TO_IPC__"))
        << "every placeholder is filled";
}

}  // namespace
}  // namespace kestrovia::shell
