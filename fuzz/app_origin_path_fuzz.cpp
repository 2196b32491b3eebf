// The app origin's serving path: any request address, against the program's
// own assets and against a set of assets without an index page. Also the
// lossy UTF-8 decoding that the path goes through.
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/percent_encoding.hpp"
#include "base/url_detail.hpp"
#include "context/embedded_assets.hpp"
#include "fuzz/fuzz_check.hpp"
#include "shell/asset_protocol.hpp"
#include "shell/content_sniffing.hpp"

namespace {

using kestrovia::context::PolicyHash;
using kestrovia::context::PolicyHashKind;
using kestrovia::shell::AssetRequest;
using kestrovia::shell::HeaderField;
using kestrovia::shell::HttpResponse;

// The one CORS origin each answer must carry; check_common compares every
// Access-Control-Allow-Origin value against it.
constexpr std::string_view allow_origin = "https://app.kestrovia.de";
constexpr std::string_view policy = "default-src 'self'; script-src 'self'";
// MapAssets hands out these sources for any path, so a 200 answer's Content-Security-Policy must
// contain each of them.
const PolicyHash hashes[] = {{PolicyHashKind::script, "'sha256-c2NyaXB0'"},
                             {PolicyHashKind::style, "'sha256-c3R5bGU='"}};

// A few assets, no "/index.html": so that some paths find nothing.
class MapAssets final : public kestrovia::context::Assets {
  public:
    void prepare(const kestrovia::shell::AppHandle&) const override {}
    // Records every path asked for, found or not, so the target can count and check the lookups
    // serve_asset makes; a hit returns a copy of the stored bytes.
    std::optional<std::vector<std::uint8_t>> get_asset(std::string_view path) const override {
        asked.emplace_back(path);
        const auto found = files.find(path);
        if (found == files.end()) {
            return std::nullopt;
        }
        return std::vector<std::uint8_t>(found->second.begin(), found->second.end());
    }
    std::vector<kestrovia::context::AssetView> list_assets() const override { return {}; }
    // The path is ignored: every page gets the same two sources.
    std::vector<PolicyHash> policy_hashes(std::string_view) const override {
        return {std::begin(hashes), std::end(hashes)};
    }

    // The std::less<> comparator lets find take a string_view directly; keys with a space and
    // non-ASCII bytes give decoded request paths something to hit.
    const std::map<std::string, std::string, std::less<>> files = {
        {"/app.js", "console.log(1)"},
        {"/docs/index.html", "<!doctype html><p>docs"},
        {"/a b.html", "<p>a b"},
        {"/\xC3\xBC.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"},
        {"/\xEF\xBF\xBD", "replacement"},
    };
    // Mutable because get_asset is const; a fresh MapAssets is built for each input, so it starts
    // empty every time.
    mutable std::vector<std::string> asked;
};

std::string text_of(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// Collects every value under an exact, case-sensitive name, in header order; a repeated header
// yields several values and an absent one an empty vector.
std::vector<std::string_view> values_of(const HttpResponse& response, std::string_view name) {
    std::vector<std::string_view> values;
    for (const HeaderField& field : response.headers) {
        if (field.name == name) {
            values.push_back(field.value);
        }
    }
    return values;
}

// What every answer has: the custom header first, one CORS origin.
void check_common(const HttpResponse& response) {
    FUZZ_REQUIRE(!response.headers.empty() && response.headers.front().name == "X-Custom");
    FUZZ_REQUIRE(values_of(response, "Access-Control-Allow-Origin") ==
                 std::vector<std::string_view>{allow_origin});
    // Exactly one, so later code may take front() without a check.
    FUZZ_REQUIRE(values_of(response, "Content-Type").size() == 1);
}

// The decoder against ICU's, which also replaces each maximal subpart.
void check_lossy_decoding(std::string_view bytes) {
    // Our decoder's output must be valid UTF-8 whatever the input.
    const std::string ours = kestrovia::base::url::utf8_decode_lossy(bytes);
    FUZZ_REQUIRE(kestrovia::base::url::detail::is_valid_utf8(ours));
    // UTF-8 never needs more UTF-16 units than bytes, and a replaced byte gives one unit, so
    // bytes.size() units plus a terminator always fit.
    std::vector<UChar> utf16(bytes.size() + 1);
    std::int32_t utf16_length = 0;
    UErrorCode status = U_ZERO_ERROR;
    // 0xFFFD is put in for each ill-formed subpart; the count of substitutions is not wanted.
    u_strFromUTF8WithSub(utf16.data(), static_cast<std::int32_t>(utf16.size()), &utf16_length,
                         bytes.data(), static_cast<std::int32_t>(bytes.size()), 0xFFFD, nullptr,
                         &status);
    FUZZ_REQUIRE(U_SUCCESS(status));
    // Each UTF-16 unit becomes at most three UTF-8 bytes (a surrogate pair, two units, becomes
    // four), plus room for a terminator.
    std::string theirs(static_cast<std::size_t>(utf16_length) * 3 + 1, '\0');
    std::int32_t theirs_length = 0;
    u_strToUTF8(theirs.data(), static_cast<std::int32_t>(theirs.size()), &theirs_length,
                utf16.data(), utf16_length, &status);
    FUZZ_REQUIRE(U_SUCCESS(status));
    // Drops the unused tail so the comparison sees only the converted text.
    theirs.resize(static_cast<std::size_t>(theirs_length));
    FUZZ_REQUIRE(ours == theirs);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view address = kestrovia::fuzz::as_text(data, size);
    check_lossy_decoding(address);
    // Percent-decoding can turn plain text into raw bytes, for example "%FF" into one byte that is
    // not UTF-8, so the decoded form is checked too.
    check_lossy_decoding(kestrovia::base::url::percent_decode(address));

    const HeaderField custom[] = {{"X-Custom", "1"}};

    // The program's assets: every path ends at the stored page.
    static const auto embedded = kestrovia::context::make_embedded_assets();
    // Built once across inputs; the embedded assets must hold "/index.html", since the result is
    // dereferenced without a check.
    static const std::string page = text_of(*embedded.get_asset("/index.html"));
    // No content security policy here, unlike the second request.
    const HttpResponse served =
        kestrovia::shell::serve_asset(AssetRequest{.address = address,
                                                   .assets = embedded,
                                                   .allow_origin = allow_origin,
                                                   .custom_headers = custom});
    check_common(served);
    if (served.status == 400) {
        // An address that is not a URL, named in the answer.
        FUZZ_REQUIRE(text_of(served.body) == "not an address: " + std::string(address));
        return 0;
    }
    // Any address that parses gets the stored page, whatever its path.
    FUZZ_REQUIRE(served.status == 200);
    FUZZ_REQUIRE(text_of(served.body) == page);

    // Assets without an index page: a stored asset or a 500 naming the path.
    const MapAssets assets;
    // The same address against assets without an index page, this time with a policy to attach.
    const HttpResponse answer =
        kestrovia::shell::serve_asset(AssetRequest{.address = address,
                                                   .assets = assets,
                                                   .allow_origin = allow_origin,
                                                   .custom_headers = custom,
                                                   .content_security_policy = policy});
    check_common(answer);
    // At least one lookup and at most four candidate paths for a request.
    FUZZ_REQUIRE(!assets.asked.empty() && assets.asked.size() <= 4);
    // Paths reach the assets already decoded: rooted at '/' and valid UTF-8.
    for (const std::string& path : assets.asked) {
        FUZZ_REQUIRE(path.starts_with('/'));
        FUZZ_REQUIRE(kestrovia::base::url::detail::is_valid_utf8(path));
    }
    const std::string body = text_of(answer.body);
    // A miss names the path in plain text and carries no policy header.
    if (answer.status == 500) {
        FUZZ_REQUIRE(body.starts_with("asset not found: "));
        FUZZ_REQUIRE(kestrovia::base::url::detail::is_valid_utf8(body));
        FUZZ_REQUIRE(values_of(answer, "Content-Type").front() == "text/plain");
        FUZZ_REQUIRE(values_of(answer, "Content-Security-Policy").empty());
        return 0;
    }
    // A hit must serve the bytes of one of the stored files unchanged.
    FUZZ_REQUIRE(answer.status == 200);
    FUZZ_REQUIRE(std::any_of(assets.files.begin(), assets.files.end(),
                             [&](const auto& file) { return file.second == body; }));
    // One policy header that has every hash source from policy_hashes merged in.
    const auto csp = values_of(answer, "Content-Security-Policy");
    FUZZ_REQUIRE(csp.size() == 1);
    for (const PolicyHash& hash : hashes) {
        FUZZ_REQUIRE(csp.front().find(hash.source) != std::string_view::npos);
    }
    return 0;
}
