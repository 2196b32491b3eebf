/*
 * Checks how serve_asset answers app requests from a context::Assets store, and how
 * content_security_policy merges per-page hashes into a policy string. MapAssets serves files from
 * a map and records every path and every page it is asked about, so tests can check the order of
 * lookups as well as the response. The helper serve builds a request with only the address, the
 * store and the dashboard origin. header and body_text read the response back. The cases cover the
 * fallback to /index.html, path parsing and normalisation, unparsable addresses, an empty store,
 * header order and policy hashes.
 */
#include "shell/asset_protocol.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kestrovia::shell {
namespace {

using context::PolicyHash;
using context::PolicyHashKind;

// Held at /index.html in most tests. It is expected back byte for byte wherever a lookup falls
// through to the root page.
constexpr std::string_view page =
    "<!doctype html>\n"
    "<html lang=\"de\">\n"
    "<head><meta charset=\"utf-8\"><title>Kestrovia</title></head>\n"
    "<body style=\"margin:0;display:grid;place-items:center;height:100vh;background:#050B0C;"
    "color:#BFD2D2;font-family:system-ui\">\n"
    "  <!-- Nur ein Fallback: Das Fenster laedt normalerweise direkt "
    "app.kestrovia.de/dashboard. -->\n"
    "  <p>Kestrovia wird geladen \xE2\x80\xA6 Ohne Internetverbindung ist das Dashboard nicht "
    "erreichbar.</p>\n"
    "</body>\n"
    "</html>\n";

// Passed as allow_origin in every request. The tests expect it back in
// Access-Control-Allow-Origin, on the 400 and 500 answers as well.
constexpr std::string_view dashboard_origin = "https://app.kestrovia.de";

// Assets from a plain map, remembering what the shell asked for.
class MapAssets final : public context::Assets {
  public:
    // The map uses std::less<> so get_asset can look up a string_view without building a
    // std::string. The hash list is returned unchanged for every page asked about.
    explicit MapAssets(std::map<std::string, std::string, std::less<>> files,
                       std::vector<PolicyHash> hashes = {})
        : files_(std::move(files)), hashes_(std::move(hashes)) {}

    // The in-memory map needs no preparation for the app handle.
    void prepare(const AppHandle&) const override {}
    // The path is recorded before the lookup, so misses appear in asked too.
    // TriesThePathThenHtmlThenIndexThenTheRoot relies on that to see the full candidate order. A
    // hit returns a copy of the stored text as bytes; a miss returns nullopt.
    std::optional<std::vector<std::uint8_t>> get_asset(std::string_view path) const override {
        asked.emplace_back(path);
        const auto found = files_.find(path);
        if (found == files_.end()) {
            return std::nullopt;
        }
        return std::vector<std::uint8_t>(found->second.begin(), found->second.end());
    }
    std::vector<context::AssetView> list_assets() const override { return {}; }
    // The page is recorded, then the same list is returned whatever the page, so a test can tell
    // which page the server asked about.
    std::vector<PolicyHash> policy_hashes(std::string_view page_path) const override {
        hashes_asked_for.emplace_back(page_path);
        return hashes_;
    }

    // These are mutable because the Assets methods are const, yet they must record each call for
    // the tests to read afterwards.
    mutable std::vector<std::string> asked;
    mutable std::vector<std::string> hashes_asked_for;

  private:
    std::map<std::string, std::string, std::less<>> files_;
    std::vector<PolicyHash> hashes_;
};

std::string body_text(const AssetResponse& response) {
    return {response.body.begin(), response.body.end()};
}

// Returns the first field whose name matches exactly, case included. The "(none)" result lets a
// missing header fail an equality check with a readable value.
std::string header(const AssetResponse& response, std::string_view name) {
    for (const HeaderField& field : response.headers) {
        if (field.name == name) {
            return field.value;
        }
    }
    return "(none)";
}

// Only address, assets and allow_origin are set here. No custom headers or policy are given, so
// these calls expect no Content-Security-Policy header.
AssetResponse serve(std::string_view address, const context::Assets& assets) {
    return serve_asset({.address = address, .assets = assets, .allow_origin = dashboard_origin});
}

// Only /index.html exists, so every address falls through to the root page with status 200. That
// includes queries, fragments, undecodable escapes, an empty address and a full scheme URL. Only a
// path ending in .svg, even with a trailing slash or a query, is expected to change the
// Content-Type; /a.css still gets text/html.
TEST(ServeAsset, AnswersEveryPathWithTheFallbackPage) {
    struct Case {
        std::string_view address;
        std::string_view type;
    };
    const Case cases[] = {
        {"/", "text/html"},
        {"/index.html", "text/html"},
        {"/foo", "text/html"},
        {"/foo/", "text/html"},
        {"/a.css", "text/html"},
        {"/x.svg", "image/svg+xml"},
        {"/x.svg/", "image/svg+xml"},
        {"/%C3%A4", "text/html"},
        {"/%FF", "text/html"},
        {"?q", "text/html"},
        {"#f", "text/html"},
        {"/?q=1", "text/html"},
        {"/x.svg?q", "image/svg+xml"},
        {"/index.html#f", "text/html"},
        {"", "text/html"},
        {"kestrovia://localhost", "text/html"},
        {"kestrovia://localhost/foo/bar?q#f", "text/html"},
    };
    // One store serves all cases, so asked grows across them. This test only checks the responses.
    const MapAssets assets({{"/index.html", std::string(page)}});
    for (const Case& c : cases) {
        const AssetResponse response = serve(c.address, assets);
        EXPECT_EQ(response.status, 200) << c.address;
        EXPECT_EQ(header(response, "Content-Type"), c.type) << c.address;
        EXPECT_EQ(body_text(response), page) << c.address;
    }
}

// The escape in /foo%20bar/ is decoded and the trailing slash dropped. Then the store is asked for
// the path, the path plus .html, the path's index.html and finally /index.html, in that order.
TEST(ServeAsset, TriesThePathThenHtmlThenIndexThenTheRoot) {
    const MapAssets assets({{"/index.html", std::string(page)}});
    serve("/foo%20bar/", assets);
    EXPECT_EQ(assets.asked, (std::vector<std::string>{"/foo bar", "/foo bar.html",
                                                      "/foo bar/index.html", "/index.html"}));
}

// The path comes from the parsed address, as the URL parser gives it.
TEST(ServeAsset, TakesThePathOfTheParsedAddress) {
    struct Case {
        std::string_view address;
        std::string_view first_asked;
    };
    // Dot segments are resolved before lookup, escaped ones included. A relative reference such as
    // docs, or a scheme URL with no slash, still yields /docs. An empty path, with or without a
    // query, asks for /index.html first.
    const Case cases[] = {
        {"kestrovia:docs", "/docs"},
        {"kestrovia:docs?q#f", "/docs"},
        {"kestrovia:/docs", "/docs"},
        {"kestrovia://localhost/a/../docs", "/docs"},
        {"kestrovia://localhost/a/%2e%2E/docs", "/docs"},
        {"kestrovia://localhost/a/./b", "/a/b"},
        {"kestrovia://localhost", "/index.html"},
        {"kestrovia://localhost?q", "/index.html"},
        {"/a/../../docs", "/docs"},
        {"docs", "/docs"},
        {"kestrovia://localhost/a b", "/a b"},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh MapAssets, so asked.front() is this case's first lookup and not
        // one left over from an earlier case.
        const MapAssets assets({{"/index.html", std::string(page)}});
        const AssetResponse response = serve(c.address, assets);
        EXPECT_EQ(response.status, 200) << c.address;
        ASSERT_FALSE(assets.asked.empty()) << c.address;
        EXPECT_EQ(assets.asked.front(), c.first_asked) << c.address;
    }
}

// The unclosed bracket makes the address fail to parse. The answer is 400, echoes the raw address
// in the body and still carries the origin header. The store is never asked for anything.
TEST(ServeAsset, AnAddressThatDoesNotParseIsABadRequest) {
    const MapAssets assets({{"/index.html", std::string(page)}});
    const AssetResponse response = serve("http://[::1/", assets);
    EXPECT_EQ(response.status, 400);
    EXPECT_EQ(body_text(response), "not an address: http://[::1/");
    EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), dashboard_origin);
    EXPECT_TRUE(assets.asked.empty());
}

TEST(ServeAsset, ServesTheFirstCandidateTheAssetsHold) {
    struct Case {
        std::string_view address;
        std::string_view body;
        std::string_view type;
    };
    // Both /docs and /docs.html exist here, so the exact path must win over its .html candidate.
    // /guide/ has only its index.html.
    const MapAssets assets({
        {"/index.html", std::string(page)},
        {"/docs.html", "<p>docs"},
        {"/docs", "plain docs"},
        {"/guide/index.html", "<!DOCTYPE HTML>guide"},
        {"/\xC3\xA4.txt", "umlaut"},
        {"/\xEF\xBF\xBD", "replacement"},
        {"/logo.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"},
        {"/data.bin", std::string("\0\x01", 2)},
    });
    // Lookup stops at the first candidate found. /%FF and /%C3 both land on the same stored key,
    // so undecodable escapes are not rejected. A path with no candidate at all, /missing.png,
    // still gets the root page as text/html.
    const Case cases[] = {
        {"/docs", "plain docs", "text/plain"},
        {"/docs.html", "<p>docs", "text/html"},
        {"/guide/", "<!DOCTYPE HTML>guide", "text/html"},
        {"/%C3%A4.txt", "umlaut", "text/plain"},
        {"/%FF", "replacement", "text/plain"},
        {"/%C3", "replacement", "text/plain"},
        {"/logo.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "image/svg+xml"},
        {"/data.bin", std::string_view("\0\x01", 2), "application/octet-stream"},
        {"/missing.png", page, "text/html"},
    };
    for (const Case& c : cases) {
        const AssetResponse response = serve(c.address, assets);
        EXPECT_EQ(response.status, 200) << c.address;
        EXPECT_EQ(body_text(response), c.body) << c.address;
        EXPECT_EQ(header(response, "Content-Type"), c.type) << c.address;
    }
}

// An empty store lacks even /index.html, so every request ends in 500 with exactly two headers.
// The body names the decoded request path without its leading slash, query or trailing slash. The
// bare root is named as index.html; for /foo/ it is foo, not foo/index.html.
TEST(ServeAsset, DamagedAssetsGiveTheNotFoundText) {
    struct Case {
        std::string_view address;
        std::string_view body;
    };
    const Case cases[] = {
        {"/", "asset not found: index.html"},         {"/foo/", "asset not found: foo"},
        {"/a/b.css?v=2", "asset not found: a/b.css"}, {"/%C3%A4", "asset not found: \xC3\xA4"},
        {"/%FF", "asset not found: \xEF\xBF\xBD"},
    };
    const MapAssets damaged({});
    for (const Case& c : cases) {
        const AssetResponse response = serve(c.address, damaged);
        EXPECT_EQ(response.status, 500) << c.address;
        EXPECT_EQ(response.headers, (std::vector<HeaderField>{
                                        {"Access-Control-Allow-Origin", "https://app.kestrovia.de"},
                                        {"Content-Type", "text/plain"}}))
            << c.address;
        EXPECT_EQ(body_text(response), c.body) << c.address;
    }
}

// The custom headers come first in the order given, then the allowed origin, then the content
// type. With no policy given, the store is never asked for hashes.
TEST(ServeAsset, SendsTheCustomHeadersFirstAndNoPolicyWhenNoneIsGiven) {
    const MapAssets assets({{"/index.html", std::string(page)}});
    const HeaderField custom[] = {{"X-Frame-Options", "DENY"}, {"Cache-Control", "no-store"}};
    const AssetResponse response = serve_asset({.address = "/",
                                                .assets = assets,
                                                .allow_origin = dashboard_origin,
                                                .custom_headers = custom});
    EXPECT_EQ(response.headers, (std::vector<HeaderField>{
                                    {"X-Frame-Options", "DENY"},
                                    {"Cache-Control", "no-store"},
                                    {"Access-Control-Allow-Origin", "https://app.kestrovia.de"},
                                    {"Content-Type", "text/html"},
                                }));
    EXPECT_TRUE(assets.hashes_asked_for.empty());
}

// The request is for /foo, but the page served is the root fallback, so the hashes are asked for
// /index.html. The script hash joins the script-src directive, and the policy header comes last.
TEST(ServeAsset, AGivenPolicyGetsTheServedPagesHashes) {
    const MapAssets assets({{"/index.html", std::string(page)}},
                           {{PolicyHashKind::script, "'sha256-a'"}});
    const AssetResponse response = serve_asset({.address = "/foo",
                                                .assets = assets,
                                                .allow_origin = dashboard_origin,
                                                .content_security_policy = "script-src 'self'"});
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(header(response, "Content-Security-Policy"), "script-src 'self' 'sha256-a'");
    EXPECT_EQ(response.headers.back().name, "Content-Security-Policy");
    EXPECT_EQ(assets.hashes_asked_for, (std::vector<std::string>{"/index.html"}));
}

// Each hash is appended to the directive of its kind, in the order the hashes come. The directive
// name matches case-insensitively, so Script-Src counts. A missing directive is added at the end,
// and script-src-elem does not count as script-src. With hashes present, directives are trimmed
// and empty ones dropped. With no hashes, the policy comes back exactly as given, trailing " ;"
// included.
TEST(ContentSecurityPolicy, AppendsEachHashToItsDirective) {
    struct Case {
        std::string_view policy;
        std::vector<PolicyHash> hashes;
        std::string_view expected;
    };
    const PolicyHash script_a{PolicyHashKind::script, "'sha256-a'"};
    const PolicyHash script_b{PolicyHashKind::script, "'sha256-b'"};
    const PolicyHash style_c{PolicyHashKind::style, "'sha256-c'"};
    const Case cases[] = {
        {"default-src 'self' ;", {}, "default-src 'self' ;"},
        {"default-src 'self'; script-src 'self'",
         {script_a, script_b},
         "default-src 'self'; script-src 'self' 'sha256-a' 'sha256-b'"},
        {"Script-Src 'self' ;  style-src 'none'",
         {style_c, script_a},
         "Script-Src 'self' 'sha256-a'; style-src 'none' 'sha256-c'"},
        {"default-src 'self'", {style_c}, "default-src 'self'; style-src 'sha256-c'"},
        {" default-src 'self' ;; ", {script_a}, "default-src 'self'; script-src 'sha256-a'"},
        {"script-src-elem 'self'", {script_a}, "script-src-elem 'self'; script-src 'sha256-a'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(content_security_policy(c.policy, c.hashes), c.expected) << c.policy;
    }
}

}  // namespace
}  // namespace kestrovia::shell
