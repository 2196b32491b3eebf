/*
 * Checks GlobPattern: a star matches any run of bytes, the empty run included, every other byte
 * must match itself, and the pattern must cover the whole text.
 */
#include "base/glob_pattern.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace kestrovia::base {
namespace {

struct GlobCase {
    std::string_view pattern;
    std::string_view text;
    bool matches;
};

TEST(GlobPattern, MatchesStarsAgainstAnyRun) {
    // Each row holds a pattern, a text and the expected answer; the host rows show a star spanning
    // dots and slashes, while a literal dot before "example" must still be present.
    constexpr GlobCase cases[] = {
        {"", "", true},
        {"", "a", false},
        {"main", "main", true},
        {"main", "mai", false},
        {"main", "main2", false},
        {"*", "", true},
        {"*", "anything at all", true},
        {"**", "", true},
        {"main*", "main", true},
        {"main*", "main-2", true},
        {"main*", "xmain", false},
        {"*-2", "main-2", true},
        {"*-2", "main-3", false},
        {"a*b*c", "abc", true},
        {"a*b*c", "aXbYc", true},
        {"a*b*c", "acb", false},
        {"a**b", "ab", true},
        // Head and tail may not share bytes.
        {"ab*ba", "aba", false},
        {"ab*ba", "abba", true},
        {"a*a*a", "aa", false},
        {"a*a*a", "aaa", true},
        {"*c", "abcabc", true},
        {"*b*", "aaa", false},
        // "?" is an ordinary byte.
        {"https://x/?*", "https://x/?q=1", true},
        {"https://x/?*", "https://x/a", false},
        {"https://app.example/*", "https://app.example/dashboard", true},
        {"https://app.example/*", "https://app.example", false},
        {"https://*.example/*", "https://a.b.example/c", true},
        {"https://*.example/*", "https://example/c", false},
    };
    for (const GlobCase& c : cases) {
        // Each case is compiled afresh, and a failure quotes both pattern and text.
        EXPECT_EQ(GlobPattern::compile(c.pattern).matches(c.text), c.matches)
            << '"' << c.pattern << "\" on \"" << c.text << '"';
    }
}

TEST(GlobPattern, DefaultIsTheEmptyPattern) {
    EXPECT_EQ(GlobPattern(), GlobPattern::compile(""));
    EXPECT_TRUE(GlobPattern().matches(""));
    EXPECT_FALSE(GlobPattern().matches("a"));
    // Equality compares the compiled patterns, so a trailing star makes two patterns differ.
    EXPECT_NE(GlobPattern::compile("a*"), GlobPattern::compile("a"));
}

}  // namespace
}  // namespace kestrovia::base
