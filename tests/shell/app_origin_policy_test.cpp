/*
 * Tests how app_origin_policy turns security settings into extra response headers and a
 * content-security policy. Each result is fed through serve_asset together with a stub asset
 * store, so the tests observe the headers as they would go out. The cases cover the program's own
 * configuration adding nothing, string and map policies, and the asset hashes merged into the
 * policy or skipped. They also cover the order of the settings' headers and how carriage returns
 * and line feeds are handled. A header holding either character is left out and named, while a
 * policy holding either character is an error.
 */
#include "shell/app_origin_policy.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "context/app_config.hpp"
#include "shell/asset_protocol.hpp"

namespace kestrovia::shell {
namespace {

using context::PolicyHash;
using context::PolicyHashKind;
using context::PolicySources;

constexpr std::string_view dashboard_origin = "https://app.kestrovia.de";
// The only page body the stub serves.
constexpr std::string_view page = "<!doctype html>\n<p>fallback</p>\n";

// One page, and the hashes the assets hold for every page.
class PageAssets final : public context::Assets {
  public:
    // With no hashes given, policy_hashes returns an empty list but still counts the call.
    explicit PageAssets(std::vector<PolicyHash> hashes = {}) : hashes_(std::move(hashes)) {}

    void prepare(const AppHandle&) const override {}
    // Only "/index.html" yields bytes; every other path gets nullopt.
    std::optional<std::vector<std::uint8_t>> get_asset(std::string_view path) const override {
        if (path != "/index.html") {
            return std::nullopt;
        }
        return std::vector<std::uint8_t>(page.begin(), page.end());
    }
    std::vector<context::AssetView> list_assets() const override { return {}; }
    // Ignores the path and counts each call, so a test can tell a skipped rewrite that never asked
    // from one that asked and dropped the hashes; mutable because the interface is const.
    std::vector<PolicyHash> policy_hashes(std::string_view) const override {
        ++hashes_asked;
        return hashes_;
    }

    mutable int hashes_asked = 0;

  private:
    std::vector<PolicyHash> hashes_;
};

// The response to "/" with what the settings add, as the adapter passes it.
AssetResponse serve_with(const context::SecuritySettings& security, const context::Assets& assets) {
    // A policy that fails to build is recorded as a test failure, and a default policy is used so
    // the response can still be checked.
    const auto made = app_origin_policy(security);
    EXPECT_TRUE(made) << made.error();
    const AppOriginPolicy policy = made ? *made : AppOriginPolicy{};
    return serve_asset({
        .address = "kestrovia://localhost/",
        .assets = assets,
        .allow_origin = dashboard_origin,
        .custom_headers = policy.headers,
        .content_security_policy = policy.content_security_policy,
        .add_policy_hashes = policy.add_policy_hashes,
        .directives_without_hashes = policy.directives_without_hashes,
    });
}

context::SecuritySettings with_policy(context::ContentPolicy policy) {
    context::SecuritySettings security;
    security.content_policy = std::move(policy);
    return security;
}

// What serve_asset sends when the settings add nothing: the allowed origin from dashboard_origin,
// then the content type.
const std::vector<HeaderField> plain_headers = {
    {"Access-Control-Allow-Origin", "https://app.kestrovia.de"},
    {"Content-Type", "text/html"},
};

TEST(AppOriginPolicy, ThisProgramsConfigurationAddsNoHeaderAndNoPolicy) {
    const context::AppConfig config = context::make_app_config();
    const auto policy = app_origin_policy(config.app.security);
    ASSERT_TRUE(policy);
    EXPECT_TRUE(policy->headers.empty());
    EXPECT_EQ(policy->content_security_policy, std::nullopt);
    EXPECT_TRUE(policy->left_out_headers.empty());

    // Hashes are on offer, yet with no policy configured the count stays at 0, so they are never
    // asked for.
    const PageAssets assets({{PolicyHashKind::script, "'sha256-a'"}});
    const AssetResponse response = serve_with(config.app.security, assets);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.headers, plain_headers);
    EXPECT_EQ(assets.hashes_asked, 0);
}

TEST(AppOriginPolicy, APolicyGoesOutAsTheContentSecurityPolicyHeader) {
    struct Case {
        context::ContentPolicy policy;
        std::string_view header;
    };
    // The map form is written in key order, so default-src comes first whatever order it was given
    // in. List sources are joined by spaces, and an empty list leaves the bare directive name.
    const Case cases[] = {
        {"default-src 'self'; img-src *", "default-src 'self'; img-src *"},
        {std::map<std::string, PolicySources>{
             {"script-src", std::vector<std::string>{"'self'", "https://cdn.example"}},
             {"default-src", "'self'"},
             {"upgrade-insecure-requests", std::vector<std::string>{}},
         },
         "default-src 'self'; script-src 'self' https://cdn.example; upgrade-insecure-requests"},
    };
    const PageAssets assets;
    for (const Case& c : cases) {
        const AssetResponse response = serve_with(with_policy(c.policy), assets);
        std::vector<HeaderField> expected = plain_headers;
        expected.push_back({"Content-Security-Policy", std::string(c.header)});
        EXPECT_EQ(response.headers, expected) << c.header;
    }
}

TEST(AppOriginPolicy, TheAssetHashesGoIntoThePolicyUnlessTheSettingsSkipThem) {
    struct Case {
        std::string_view name;
        context::SkipAssetPolicyRewrite skip;
        std::string_view header;
        int hashes_asked;
    };
    // Hashes join the directive of their kind, and style-src, absent from the policy, is added
    // holding only its hash. The true flag skips asking altogether, while a list still asks once
    // and then drops the named directives, matched regardless of case. Naming a directive the
    // hashes never touch changes nothing.
    const Case cases[] = {
        {"no skipping", false,
         "default-src 'self'; script-src 'self' 'sha256-a'; style-src 'sha256-c'", 1},
        {"the flag", true, "default-src 'self'; script-src 'self'", 0},
        {"script-src named", std::vector<std::string>{"script-src"},
         "default-src 'self'; script-src 'self'; style-src 'sha256-c'", 1},
        {"both named, in capitals", std::vector<std::string>{"STYLE-SRC", "Script-Src"},
         "default-src 'self'; script-src 'self'", 1},
        {"another directive named", std::vector<std::string>{"img-src"},
         "default-src 'self'; script-src 'self' 'sha256-a'; style-src 'sha256-c'", 1},
    };
    for (const Case& c : cases) {
        context::SecuritySettings security = with_policy("default-src 'self'; script-src 'self'");
        security.skip_asset_policy_rewrite = c.skip;
        const PageAssets assets(
            {{PolicyHashKind::script, "'sha256-a'"}, {PolicyHashKind::style, "'sha256-c'"}});
        const AssetResponse response = serve_with(security, assets);
        // Three headers: the two plain ones plus the policy, which goes out last.
        ASSERT_EQ(response.headers.size(), 3U) << c.name;
        EXPECT_EQ(response.headers.back(),
                  (HeaderField{"Content-Security-Policy", std::string(c.header)}))
            << c.name;
        EXPECT_EQ(assets.hashes_asked, c.hashes_asked) << c.name;
    }
}

TEST(AppOriginPolicy, ResponseHeadersGoOutFirstInTheirOrder) {
    context::ResponseHeaders headers;
    // Set out of order, to show that the names' order decides.
    headers.values[12] = context::HeaderValue("kestrovia");
    // Slots are set out of numeric order while output follows slot order, which is why slot 12 is
    // last below.
    headers.values[0] = context::HeaderValue("true");
    headers.values[2] = context::HeaderValue(std::vector<std::string>{"GET", "POST"});
    headers.values[8] = context::HeaderValue(std::map<std::string, std::string>{
        {"geolocation", "()"}, {"camera", "(self)"}, {"fullscreen", ""}});
    // List values are joined by ", ", so an empty first element gives a leading ", ", and slot 1's
    // empty list still sends the header with an empty value.
    headers.values[10] = context::HeaderValue(std::vector<std::string>{"", "https://a.example"});
    headers.values[11] = context::HeaderValue(std::vector<std::string>{"nosniff"});
    headers.values[1] = context::HeaderValue(std::vector<std::string>{});
    context::SecuritySettings security;
    security.response_headers = headers;

    const AssetResponse response = serve_with(security, PageAssets());
    // The settings' headers precede the two headers serve_asset always adds.
    EXPECT_EQ(response.headers,
              (std::vector<HeaderField>{
                  {"Access-Control-Allow-Credentials", "true"},
                  {"Access-Control-Allow-Headers", ""},
                  {"Access-Control-Allow-Methods", "GET, POST"},
                  {"Permission-Policy", "camera (self); fullscreen; geolocation ()"},
                  {"Timing-Allow-Origin", ", https://a.example"},
                  {"X-Content-Type-Options", "nosniff"},
                  {"Kestrovia-Custom-Header", "kestrovia"},
                  {"Access-Control-Allow-Origin", "https://app.kestrovia.de"},
                  {"Content-Type", "text/html"},
              }));
}

TEST(AppOriginPolicy, AHeaderWithCarriageReturnOrLineFeedIsLeftOutByName) {
    context::ResponseHeaders headers;
    // A carriage return or line feed anywhere leaves out that whole header: in a plain value, in
    // one list element, or in a map key. The names are recorded in slot order, and the clean slot
    // 11 still goes out.
    headers.values[0] = context::HeaderValue("true\r\nSet-Cookie: a=b");
    headers.values[2] = context::HeaderValue(std::vector<std::string>{"GET", "POST\n"});
    headers.values[8] =
        context::HeaderValue(std::map<std::string, std::string>{{"cam\rera", "()"}});
    headers.values[11] = context::HeaderValue("nosniff");
    context::SecuritySettings security;
    security.response_headers = headers;
    const auto policy = app_origin_policy(security);
    ASSERT_TRUE(policy);
    EXPECT_EQ(policy->headers, (std::vector<HeaderField>{{"X-Content-Type-Options", "nosniff"}}));
    EXPECT_EQ(policy->left_out_headers,
              (std::vector<std::string>{"Access-Control-Allow-Credentials",
                                        "Access-Control-Allow-Methods", "Permission-Policy"}));
}

// Pages must never go out without the policy they were configured with.
TEST(AppOriginPolicy, APolicyWithCarriageReturnOrLineFeedIsAnError) {
    // The error covers both forms and every position: leading, trailing, embedded, in a directive
    // name, or inside one source of a list.
    const context::ContentPolicy policies[] = {
        "default-src 'self'\r\nX-Injected: 1",
        "default-src 'self'\r",
        "\ndefault-src 'self'",
        std::map<std::string, PolicySources>{{"script-src", "'self'\n"}},
        std::map<std::string, PolicySources>{{"img-\rsrc", "*"}},
        std::map<std::string, PolicySources>{
            {"script-src", std::vector<std::string>{"'self'", "https://a.example\r\n"}}},
    };
    for (const context::ContentPolicy& policy : policies) {
        const auto made = app_origin_policy(with_policy(policy));
        ASSERT_FALSE(made);
        EXPECT_EQ(made.error(),
                  "the content-security policy holds a carriage return or line feed, which no "
                  "response header can carry");
    }
}

}  // namespace
}  // namespace kestrovia::shell
