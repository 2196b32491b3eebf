#include "base/url.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace kestrovia::base::url {
namespace {

struct Parts {
    std::string href, protocol, username, password, host, hostname, port, pathname, search, hash;
};

Parts parts_of(const Url& url) {
    return {std::string(url.href()),     std::string(url.protocol()), std::string(url.username()),
            std::string(url.password()), std::string(url.host()),     std::string(url.hostname()),
            std::string(url.port()),     std::string(url.pathname()), std::string(url.search()),
            std::string(url.hash())};
}

// Tells which part differs, so a failing case says what went wrong.
std::string difference(const Parts& got, const Parts& want) {
    std::string out;
    const auto check = [&out](const char* name, const std::string& g, const std::string& w) {
        if (g != w) {
            out += std::string(" ") + name + ": got \"" + g + "\", want \"" + w + "\";";
        }
    };
    check("href", got.href, want.href);
    check("protocol", got.protocol, want.protocol);
    check("username", got.username, want.username);
    check("password", got.password, want.password);
    check("host", got.host, want.host);
    check("hostname", got.hostname, want.hostname);
    check("port", got.port, want.port);
    check("pathname", got.pathname, want.pathname);
    check("search", got.search, want.search);
    check("hash", got.hash, want.hash);
    return out;
}

// The Web Platform Tests' URL cases: each input, with or without a base,
// must give exactly the listed parts and origin, or fail where listed.
TEST(UrlConformance, PassesEveryWebPlatformTestCase) {
    const std::filesystem::path file =
        std::filesystem::path(KESTROVIA_TEST_DATA_DIR) / "urltestdata.json";
    std::ifstream in(file);
    ASSERT_TRUE(in) << "cannot read the conformance data at " << file;
    const nlohmann::json cases = nlohmann::json::parse(in);
    std::size_t run = 0;
    std::vector<std::string> failures;
    for (const auto& entry : cases) {
        if (!entry.is_object()) {
            continue;  // comments between the cases
        }
        ++run;
        const std::string input = entry.at("input");
        std::optional<Url> base;
        bool base_failed = false;
        if (!entry.at("base").is_null()) {
            auto parsed_base = parse(entry.at("base").get<std::string>());
            base_failed = !parsed_base;
            if (parsed_base) {
                base = *parsed_base;
            }
        }
        const std::string label = "\"" + input + "\" against " + entry.at("base").dump() + ":";
        if (base_failed) {
            if (!entry.value("failure", false)) {
                failures.push_back(label + " the base does not parse");
            }
            continue;
        }
        auto result = parse(input, base ? &*base : nullptr);
        if (entry.value("failure", false)) {
            if (result) {
                failures.push_back(label + " parsed as \"" + std::string(result->href()) +
                                   "\", want failure");
            }
            continue;
        }
        if (!result) {
            failures.push_back(label + " failed: " + diagnostic(result.error()));
            continue;
        }
        const Parts want{entry.at("href"),     entry.at("protocol"), entry.at("username"),
                         entry.at("password"), entry.at("host"),     entry.at("hostname"),
                         entry.at("port"),     entry.at("pathname"), entry.at("search"),
                         entry.at("hash")};
        std::string diff = difference(parts_of(*result), want);
        if (entry.contains("origin")) {
            const std::string origin = result->origin().serialize();
            if (origin != entry.at("origin").get<std::string>()) {
                diff += " origin: got \"" + origin + "\", want " + entry.at("origin").dump() + ";";
            }
        }
        if (!diff.empty()) {
            failures.push_back(label + diff);
        }
    }
    std::cout << "[ WPT URL  ] " << run - failures.size() << " of " << run << " cases passed\n";
    RecordProperty("cases_passed", static_cast<int>(run - failures.size()));
    EXPECT_GT(run, 0u);
    EXPECT_THAT(failures, ::testing::IsEmpty());
}

struct ErrorCase {
    std::string input;
    ParseError error;
    std::string message;
};

TEST(UrlParse, NamesWhyAnInputIsNotAUrl) {
    const std::vector<ErrorCase> cases = {
        {"null", ParseError::missing_scheme_non_relative_url, "relative URL without a base"},
        {"/dashboard", ParseError::missing_scheme_non_relative_url, "relative URL without a base"},
        {"http://", ParseError::host_missing, "empty host"},
        {"https://user@/x", ParseError::host_missing, "empty host"},
        {"http://a:65536/", ParseError::port_out_of_range, "port number out of range"},
        {"http://a:8o/", ParseError::port_invalid, "invalid port number"},
        {"http://%ff/", ParseError::domain_to_ascii, "invalid international domain name"},
        {"http://a b/", ParseError::domain_invalid_code_point, "invalid domain character"},
        {"http://a%2Fb/", ParseError::domain_invalid_code_point, "invalid domain character"},
        {"sc://a<b/", ParseError::host_invalid_code_point, "invalid host character"},
        {"http://1.2.3.4.5/", ParseError::ipv4_too_many_parts,
         "invalid IPv4 address: more than four parts"},
        {"http://1.2.x.4/", ParseError::ipv4_non_numeric_part,
         "invalid IPv4 address: a part is not a number"},
        {"http://256.0.0.1/", ParseError::ipv4_out_of_range_part,
         "invalid IPv4 address: a part is out of range"},
        {"http://4294967296/", ParseError::ipv4_out_of_range_part,
         "invalid IPv4 address: a part is out of range"},
        {"http://[::1/", ParseError::ipv6_unclosed, "invalid IPv6 address: missing \"]\""},
        {"http://[:1]/", ParseError::ipv6_invalid_compression,
         "invalid IPv6 address: starts with a single \":\""},
        {"http://[1:2:3:4:5:6:7:8:9]/", ParseError::ipv6_too_many_pieces,
         "invalid IPv6 address: more than eight pieces"},
        {"http://[1::2::3]/", ParseError::ipv6_multiple_compression,
         "invalid IPv6 address: more than one \"::\""},
        {"http://[::g]/", ParseError::ipv6_invalid_code_point,
         "invalid IPv6 address: invalid character"},
        {"http://[1:2:3:4:5:6:7]/", ParseError::ipv6_too_few_pieces,
         "invalid IPv6 address: fewer than eight pieces"},
        {"http://[1:2:3:4:5:6:7:1.2.3.4]/", ParseError::ipv4_in_ipv6_too_many_pieces,
         "invalid IPv6 address: embedded IPv4 address after too many pieces"},
        {"http://[::1.2.3.04]/", ParseError::ipv4_in_ipv6_invalid_code_point,
         "invalid IPv6 address: invalid character in embedded IPv4 address"},
        {"http://[::1.2.3.256]/", ParseError::ipv4_in_ipv6_out_of_range_part,
         "invalid IPv6 address: embedded IPv4 part out of range"},
        {"http://[::1.2.3]/", ParseError::ipv4_in_ipv6_too_few_parts,
         "invalid IPv6 address: embedded IPv4 address with fewer than four parts"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const auto result = parse(c.input);
        ASSERT_FALSE(result) << result->href();
        EXPECT_EQ(result.error(), c.error);
        EXPECT_EQ(diagnostic(result.error()), c.message);
    }
}

TEST(UrlParse, RelativeInputWithoutSchemeNeedsABaseWithAHierarchicalPath) {
    const auto opaque = parse("mailto:someone@example.com");
    ASSERT_TRUE(opaque);
    const auto relative = parse("x", &*opaque);
    ASSERT_FALSE(relative);
    EXPECT_EQ(relative.error(), ParseError::missing_scheme_non_relative_url);
    const auto fragment = parse("#top", &*opaque);
    ASSERT_TRUE(fragment);
    EXPECT_EQ(fragment->href(), "mailto:someone@example.com#top");
}

struct PartsCase {
    std::string input;
    Parts want;
    std::optional<std::uint16_t> port_number;
    HostKind host_kind;
    bool opaque_path;
};

// Where each part lands in the serialisation, for every shape of URL.
TEST(UrlParse, ExposesEveryPartOfTheSerialisation) {
    const std::vector<PartsCase> cases = {
        {"https://app.kestrovia.de/dashboard",
         {"https://app.kestrovia.de/dashboard", "https:", "", "", "app.kestrovia.de",
          "app.kestrovia.de", "", "/dashboard", "", ""},
         std::nullopt,
         HostKind::domain,
         false},
        {"HTTPS://user:pa ss@EXAMPLE.com:8443/a/./b/../c?q=1#frag",
         {"https://user:pa%20ss@example.com:8443/a/c?q=1#frag", "https:", "user", "pa%20ss",
          "example.com:8443", "example.com", "8443", "/a/c", "?q=1", "#frag"},
         8443,
         HostKind::domain,
         false},
        {"https://example.com:443/",
         {"https://example.com/", "https:", "", "", "example.com", "example.com", "", "/", "", ""},
         std::nullopt,
         HostKind::domain,
         false},
        {"http://:secret@h/",
         {"http://:secret@h/", "http:", "", "secret", "h", "h", "", "/", "", ""},
         std::nullopt,
         HostKind::domain,
         false},
        {"http://[0:0:0:0:0:0:0:1]:8080/",
         {"http://[::1]:8080/", "http:", "", "", "[::1]:8080", "[::1]", "8080", "/", "", ""},
         8080,
         HostKind::ipv6,
         false},
        {"http://0x7f.1/",
         {"http://127.0.0.1/", "http:", "", "", "127.0.0.1", "127.0.0.1", "", "/", "", ""},
         std::nullopt,
         HostKind::ipv4,
         false},
        {"sc://h:0/p",
         {"sc://h:0/p", "sc:", "", "", "h:0", "h", "0", "/p", "", ""},
         0,
         HostKind::opaque,
         false},
        {"file:///C|/x",
         {"file:///C:/x", "file:", "", "", "", "", "", "/C:/x", "", ""},
         std::nullopt,
         HostKind::empty,
         false},
        {"web+demo:/.//not-a-host/",
         {"web+demo:/.//not-a-host/", "web+demo:", "", "", "", "", "", "//not-a-host/", "", ""},
         std::nullopt,
         HostKind::none,
         false},
        {"mailto:Someone@Example.com?subject=Hi",
         {"mailto:Someone@Example.com?subject=Hi", "mailto:", "", "", "", "", "",
          "Someone@Example.com", "?subject=Hi", ""},
         std::nullopt,
         HostKind::none,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const auto url = parse(c.input);
        ASSERT_TRUE(url) << diagnostic(url.error());
        EXPECT_EQ(difference(parts_of(*url), c.want), "");
        EXPECT_EQ(url->scheme(), c.want.protocol.substr(0, c.want.protocol.size() - 1));
        EXPECT_EQ(url->port_number(), c.port_number);
        EXPECT_EQ(url->host_kind(), c.host_kind);
        EXPECT_EQ(url->has_opaque_path(), c.opaque_path);
    }
}

TEST(UrlParse, TellsAnEmptyQueryOrFragmentFromNone) {
    const auto empty = parse("x:?#");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->has_query());
    EXPECT_TRUE(empty->has_fragment());
    EXPECT_EQ(empty->search(), "");
    EXPECT_EQ(empty->hash(), "");
    EXPECT_EQ(empty->href(), "x:?#");

    const auto none = parse("x:");
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->has_query());
    EXPECT_FALSE(none->has_fragment());
}

TEST(UrlParse, SpecialSchemesAreTheSixOfTheStandard) {
    for (const char* input :
         {"http://h/", "https://h/", "ws://h/", "wss://h/", "ftp://h/", "file:///x"}) {
        const auto url = parse(input);
        ASSERT_TRUE(url) << input;
        EXPECT_TRUE(url->is_special()) << input;
    }
    for (const char* input : {"sc://h/", "httpx://h/", "data:,x", "blob:https://h/x"}) {
        const auto url = parse(input);
        ASSERT_TRUE(url) << input;
        EXPECT_FALSE(url->is_special()) << input;
    }
}

// A base keeps its credentials, port, query and a path that needs "/.".
TEST(UrlParse, ResolvesAgainstEveryPartOfTheBase) {
    const auto base = parse("http://u:p@h:81/a/b?q#f");
    ASSERT_TRUE(base);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "http://u:p@h:81/a/b?q"},       {"?x", "http://u:p@h:81/a/b?x"},
        {"#y", "http://u:p@h:81/a/b?q#y"},   {"c", "http://u:p@h:81/a/c"},
        {"../../../c", "http://u:p@h:81/c"}, {"/c", "http://u:p@h:81/c"},
        {"//other/", "http://other/"},       {"https:x", "https://x/"},
    };
    for (const auto& [input, href] : cases) {
        const auto url = parse(input, &*base);
        ASSERT_TRUE(url) << input;
        EXPECT_EQ(url->href(), href) << input;
    }

    const auto dotted = parse("web+demo:/.//x/y");
    ASSERT_TRUE(dotted);
    const auto sibling = parse("z", &*dotted);
    ASSERT_TRUE(sibling);
    EXPECT_EQ(sibling->href(), "web+demo:/.//x/z");
    EXPECT_EQ(sibling->pathname(), "//x/z");
}

TEST(UrlParse, ReadsBytesThatAreNotUtf8AsReplacementCharacters) {
    const auto url = parse("http://h/\xFF?\xC3#\xED\xA0\x80");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->href(), "http://h/%EF%BF%BD?%EF%BF%BD#%EF%BF%BD%EF%BF%BD%EF%BF%BD");
    EXPECT_FALSE(parse("http://\xFF/"));
}

// The href, or the diagnostic of the failure, so that either comes out in a
// failed expectation.
std::string outcome(const std::string& input) {
    const auto url = parse(input);
    return url ? std::string(url->href()) : "error: " + diagnostic(url.error());
}

// Long runs of one construct must come out exact: ports and IPv4 numbers
// saturate rather than wrap, and ".." at the root stays at the root.
TEST(UrlParse, HandlesLongInputsExactly) {
    const std::size_t n = 100'000;
    std::string dots = "http://h/";
    for (std::size_t i = 0; i < n; ++i) {
        dots += "../";
    }
    const std::vector<std::pair<std::string, std::string>> cases = {
        {dots + "x", "http://h/x"},
        {"http://h:" + std::string(n, '0') + "8080/", "http://h:8080/"},
        {"http://h:" + std::string(n, '0') + "80/", "http://h/"},
        {"http://h:" + std::string(n, '9') + "/", "error: port number out of range"},
        {"http://0x" + std::string(n, '0') + "7f000001/", "http://127.0.0.1/"},
        {"http://" + std::string(n, '1') + "/",
         "error: invalid IPv4 address: a part is out of range"},
        // 2^64 + 1 and 2^32 + 81: a wrapping sum would read 0.0.0.1 and port 81.
        {"http://18446744073709551617/", "error: invalid IPv4 address: a part is out of range"},
        {"http://h:4294967377/", "error: port number out of range"},
        {"http://[" + std::string(n, ':') + "]/",
         "error: invalid IPv6 address: more than one \"::\""},
    };
    for (const auto& [input, want] : cases) {
        EXPECT_EQ(outcome(input), want) << input.substr(0, 40);
    }
}

TEST(UrlOrigin, ComparesSchemeHostAndPort) {
    const auto origin = [](const char* input) {
        const auto url = parse(input);
        EXPECT_TRUE(url) << input;
        return url ? url->origin() : Origin::opaque();
    };
    const Origin dashboard = origin("https://app.kestrovia.de/dashboard");
    EXPECT_EQ(dashboard.serialize(), "https://app.kestrovia.de");
    EXPECT_EQ(dashboard, origin("https://app.kestrovia.de:443/other?x#y"));
    EXPECT_EQ(dashboard, origin("https://user:pw@APP.kestrovia.de/"));
    EXPECT_EQ(dashboard, origin("blob:https://app.kestrovia.de/0d5f2c1e"));
    EXPECT_NE(dashboard, origin("http://app.kestrovia.de/dashboard"));
    EXPECT_NE(dashboard, origin("https://app.kestrovia.de:8443/dashboard"));
    EXPECT_NE(dashboard, origin("https://app.kestrovia.de./dashboard"));
    EXPECT_NE(dashboard, origin("https://evil.app.kestrovia.de/dashboard"));
    EXPECT_NE(dashboard, origin("wss://app.kestrovia.de/dashboard"));

    const Origin with_port = origin("http://[::1]:8080/");
    EXPECT_EQ(with_port.serialize(), "http://[::1]:8080");
    EXPECT_EQ(with_port.scheme(), "http");
    EXPECT_EQ(with_port.host(), "[::1]");
    EXPECT_EQ(with_port.port(), 8080);
    EXPECT_EQ(with_port, Origin::tuple("http", "[::1]", 8080));
}

TEST(UrlOrigin, OpaqueOriginsEqualOnlyThemselves) {
    for (const char* input : {"data:text/html,x", "file:///etc/passwd", "sc://h/", "about:blank",
                              "blob:file:///x", "blob:ftp://h/x", "blob:not a url"}) {
        SCOPED_TRACE(input);
        const auto url = parse(input);
        ASSERT_TRUE(url);
        const Origin first = url->origin();
        EXPECT_TRUE(first.is_opaque());
        EXPECT_EQ(first.serialize(), "null");
        const Origin copy = first;
        EXPECT_EQ(copy, first);
        EXPECT_NE(url->origin(), first);
        EXPECT_NE(first, Origin::tuple("http", "h", std::nullopt));
    }
}

TEST(PercentDecode, DecodesOnlyWellFormedEscapes) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"plugin%3Awindow%7Cstart_dragging", "plugin:window|start_dragging"},
        {"%41%62", "Ab"},
        {"%e2%82%AC", "\xE2\x82\xAC"},
        {"%00", std::string(1, '\0')},
        {"%FF%fe", "\xFF\xFE"},
        {"%", "%"},
        {"%4", "%4"},
        {"100%", "100%"},
        {"%zz%4g", "%zz%4g"},
        {"%%41", "%A"},
        {"%2541", "%41"},
        {"a+b", "a+b"},
    };
    for (const auto& [input, want] : cases) {
        EXPECT_EQ(percent_decode(input), want) << input;
    }
}

// One U+FFFD per maximal subpart of each ill-formed sequence, as the
// Encoding Standard's UTF-8 decoder gives.
TEST(Utf8DecodeLossy, ReplacesEachMaximalSubpart) {
    const std::string r = "\xEF\xBF\xBD";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"index.html", "index.html"},
        {"\xE2\x82\xAC \xF0\x9F\x98\x80", "\xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},        // a BOM is text
        {"a\xFF!", "a" + r + "!"},                 // never valid
        {"\xC0\xAF", r + r},                       // overlong lead
        {"\xE2\x82", r},                           // cut short at the end
        {"\xE2\x82x", r + "x"},                    // cut short before ASCII
        {"\xF0\x9F\x98", r},                       // three of four
        {"\xF0\x80\x80", r + r + r},               // second byte below F0's range
        {"\xED\xA0\x80", r + r + r},               // a surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},       // above U+10FFFF
        {"\x80\x80", r + r},                       // lone continuations
        {"\xE2\xE2\x82\xAC", r + "\xE2\x82\xAC"},  // a new lead ends the old sequence
    };
    for (const auto& [input, want] : cases) {
        EXPECT_EQ(utf8_decode_lossy(input), want);
    }
}

}  // namespace
}  // namespace kestrovia::base::url
