#include "base/semver.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrovia::base::semver {
namespace {

using Ids = std::vector<std::string>;

Version parsed(const std::string& text) {
    auto result = parse(text);
    EXPECT_TRUE(result) << text << ": " << diagnostic(result.error());
    return result ? *result : Version{};
}

struct ValidCase {
    std::string text;
    std::uint64_t major, minor, patch;
    Ids pre_release;
    Ids build;
};

TEST(SemverParse, ReadsEveryPartAndWritesTheSameTextBack) {
    const std::vector<ValidCase> cases = {
        {"1.0.0", 1, 0, 0, {}, {}},
        {"0.0.0", 0, 0, 0, {}, {}},
        {"10.20.30", 10, 20, 30, {}, {}},
        {"18446744073709551615.18446744073709551615.18446744073709551615",
         18446744073709551615u,
         18446744073709551615u,
         18446744073709551615u,
         {},
         {}},
        {"1.0.0-alpha", 1, 0, 0, {"alpha"}, {}},
        {"1.0.0-0.3.7", 1, 0, 0, {"0", "3", "7"}, {}},
        {"1.0.0-x.7.z.92", 1, 0, 0, {"x", "7", "z", "92"}, {}},
        {"1.0.0-x-y-z.--", 1, 0, 0, {"x-y-z", "--"}, {}},
        {"1.0.0-0a.00a", 1, 0, 0, {"0a", "00a"}, {}},
        {"1.0.0-alpha+001", 1, 0, 0, {"alpha"}, {"001"}},
        {"1.0.0+20130313144700", 1, 0, 0, {}, {"20130313144700"}},
        {"1.0.0-beta+exp.sha.5114f85", 1, 0, 0, {"beta"}, {"exp", "sha", "5114f85"}},
        {"1.0.0+21AF26D3----117B344092BD", 1, 0, 0, {}, {"21AF26D3----117B344092BD"}},
        {"1.2.3-rc.1+build-7", 1, 2, 3, {"rc", "1"}, {"build-7"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto result = parse(c.text);
        ASSERT_TRUE(result) << diagnostic(result.error());
        EXPECT_EQ(result->major, c.major);
        EXPECT_EQ(result->minor, c.minor);
        EXPECT_EQ(result->patch, c.patch);
        EXPECT_EQ(result->pre_release, c.pre_release);
        EXPECT_EQ(result->build, c.build);
        EXPECT_EQ(result->to_string(), c.text);
    }
}

struct InvalidCase {
    std::string text;
    Error error;
    std::string message;
};

TEST(SemverParse, NamesTheFaultAndWhereItIs) {
    using K = ErrorKind;
    const std::vector<InvalidCase> cases = {
        {"", {K::empty, Part::major, 0, '\0'}, "empty string, expected a semantic version"},
        {"1",
         {K::unexpected_end, Part::major, 1, '\0'},
         "unexpected end of input while parsing major version number"},
        {"1.2",
         {K::unexpected_end, Part::minor, 3, '\0'},
         "unexpected end of input while parsing minor version number"},
        {"1.2.",
         {K::unexpected_end, Part::patch, 4, '\0'},
         "unexpected end of input while parsing patch version number"},
        {"v1.0.0",
         {K::unexpected_character, Part::major, 0, 'v'},
         "unexpected character 'v' while parsing major version number at offset 0"},
        {" 1.0.0",
         {K::unexpected_character, Part::major, 0, ' '},
         "unexpected character ' ' while parsing major version number at offset 0"},
        {"1.-0.0",
         {K::unexpected_character, Part::minor, 2, '-'},
         "unexpected character '-' while parsing minor version number at offset 2"},
        {"1.0.0 ",
         {K::unexpected_character, Part::patch, 5, ' '},
         "unexpected character ' ' while parsing patch version number at offset 5"},
        {"1.0.0.0",
         {K::unexpected_character, Part::patch, 5, '.'},
         "unexpected character '.' while parsing patch version number at offset 5"},
        {"1.0.0-a_b",
         {K::unexpected_character, Part::pre_release, 7, '_'},
         "unexpected character '_' while parsing pre-release identifier at offset 7"},
        {"1.0.0-\xC3\xA9",
         {K::unexpected_character, Part::pre_release, 6, '\xC3'},
         "unexpected character '\\xc3' while parsing pre-release identifier at offset 6"},
        {"1.0.0+a+b",
         {K::unexpected_character, Part::build, 7, '+'},
         "unexpected character '+' while parsing build metadata at offset 7"},
        {"01.0.0",
         {K::leading_zero, Part::major, 0, '\0'},
         "invalid leading zero in major version number at offset 0"},
        {"1.00.0",
         {K::leading_zero, Part::minor, 2, '\0'},
         "invalid leading zero in minor version number at offset 2"},
        {"1.0.00",
         {K::leading_zero, Part::patch, 4, '\0'},
         "invalid leading zero in patch version number at offset 4"},
        {"1.0.0-rc.01",
         {K::leading_zero, Part::pre_release, 9, '\0'},
         "invalid leading zero in pre-release identifier at offset 9"},
        {"18446744073709551616.0.0",
         {K::overflow, Part::major, 0, '\0'},
         "value of major version number exceeds 18446744073709551615 at offset 0"},
        {"1.0.99999999999999999999",
         {K::overflow, Part::patch, 4, '\0'},
         "value of patch version number exceeds 18446744073709551615 at offset 4"},
        {"1.0.0-",
         {K::empty_identifier, Part::pre_release, 6, '\0'},
         "empty identifier segment in pre-release identifier at offset 6"},
        {"1.0.0-a..b",
         {K::empty_identifier, Part::pre_release, 8, '\0'},
         "empty identifier segment in pre-release identifier at offset 8"},
        {"1.0.0-a.",
         {K::empty_identifier, Part::pre_release, 8, '\0'},
         "empty identifier segment in pre-release identifier at offset 8"},
        {"1.0.0-+b",
         {K::empty_identifier, Part::pre_release, 6, '\0'},
         "empty identifier segment in pre-release identifier at offset 6"},
        {"1.0.0+",
         {K::empty_identifier, Part::build, 6, '\0'},
         "empty identifier segment in build metadata at offset 6"},
        {"1.0.0+a..b",
         {K::empty_identifier, Part::build, 8, '\0'},
         "empty identifier segment in build metadata at offset 8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto result = parse(c.text);
        ASSERT_FALSE(result) << result->to_string();
        EXPECT_EQ(result.error(), c.error);
        EXPECT_EQ(diagnostic(result.error()), c.message);
    }
}

TEST(SemverPrecedence, OrdersAsTheStandardsExamples) {
    const std::vector<std::vector<std::string>> chains = {
        {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
         "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0"},
        {"1.0.0", "2.0.0", "2.1.0", "2.1.1"},
        {"1.9.0", "1.10.0", "1.11.0"},
        // Numbers of any length compare by value and rank below text; text
        // compares in ASCII order.
        {"1.0.0-2", "1.0.0-10", "1.0.0-99999999999999999999999", "1.0.0-100000000000000000000000",
         "1.0.0-Alpha", "1.0.0-a", "1.0.0-a.0", "1.0.0-a.a"},
    };
    for (const auto& chain : chains) {
        for (std::size_t i = 0; i < chain.size(); ++i) {
            const Version a = parsed(chain[i]);
            EXPECT_TRUE(a == parsed(chain[i])) << chain[i];
            for (std::size_t j = i + 1; j < chain.size(); ++j) {
                const Version b = parsed(chain[j]);
                EXPECT_TRUE(a < b) << chain[i] << " < " << chain[j];
                EXPECT_TRUE(b > a) << chain[j] << " > " << chain[i];
                EXPECT_TRUE(a != b) << chain[i] << " != " << chain[j];
            }
        }
    }
}

TEST(SemverPrecedence, IgnoresBuildMetadata) {
    const Version a = parsed("1.0.0-rc.1+build.1");
    const Version b = parsed("1.0.0-rc.1+build.2");
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_EQ(a.to_string(), "1.0.0-rc.1+build.1");
    EXPECT_TRUE(parsed("1.0.0+x") == (Version{1, 0, 0, {}, {}}));
}

}  // namespace
}  // namespace kestrovia::base::semver
