// Answering a request on the app origin from the embedded assets: which
// asset a path names, with which type and headers. The web-view adapter
// turns its scheme request into an AssetRequest and the answer back.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "context/assets.hpp"

namespace kestrovia::shell {

struct HeaderField {
    std::string name;
    std::string value;

    friend bool operator==(const HeaderField&, const HeaderField&) = default;
};

// Every view must stay valid during the call only.
struct AssetRequest {
    // The request's address, or only its path; percent-encoded as received.
    std::string_view address;
    const context::Assets& assets;
    // The origin of the window's start address, for "Access-Control-Allow-Origin".
    std::string_view allow_origin;
    // The security settings' own response headers, sent first.
    std::span<const HeaderField> custom_headers = {};
    // The security settings' content-security policy, when there is one.
    std::optional<std::string_view> content_security_policy = std::nullopt;
};

struct AssetResponse {
    std::uint16_t status = 200;
    std::vector<HeaderField> headers;  // in the order they are to be sent
    std::vector<std::uint8_t> body;
};

// Serves the first of the path, the path with ".html", the path with
// "/index.html", and "index.html" that the assets hold; 500 with
// "asset not found: <path>" when none is there.
AssetResponse serve_asset(const AssetRequest& request);

// `policy` with each hash appended to its "script-src" or "style-src"
// directive (a missing directive is added); unchanged when there is no hash.
std::string content_security_policy(std::string_view policy,
                                    std::span<const context::PolicyHash> hashes);

}  // namespace kestrovia::shell
