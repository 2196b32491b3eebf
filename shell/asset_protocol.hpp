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
#include "shell/http_message.hpp"

namespace kestrovia::shell {

// Every view must stay valid during the call only.
struct AssetRequest {
    // The request's address as received; a path alone ("/x", "?q") is read
    // against the app origin.
    std::string_view address;
    const context::Assets& assets;
    // The origin of the window's start address, for "Access-Control-Allow-Origin".
    std::string_view allow_origin;
    // The security settings' own response headers, sent first.
    std::span<const HeaderField> custom_headers = {};
    // The security settings' content-security policy, when there is one.
    std::optional<std::string_view> content_security_policy = std::nullopt;
    // Unset: the policy goes out as configured, without the assets' hashes.
    bool add_policy_hashes = true;
    // Directives of the policy that get no hashes.
    std::span<const std::string> directives_without_hashes = {};
};

using AssetResponse = HttpResponse;

// Serves the first of the path, the path with ".html", the path with
// "/index.html", and "index.html" that the assets hold; 500 with
// "asset not found: <path>" when none is there. The path is the parsed
// address's; an address that does not parse is answered 400.
AssetResponse serve_asset(const AssetRequest& request);

// `policy` with each hash appended to its "script-src" or "style-src"
// directive (a missing directive is added), except where that directive is
// one of `unchanged` (names compared without regard to ASCII case);
// unchanged when no hash is added.
std::string content_security_policy(std::string_view policy,
                                    std::span<const context::PolicyHash> hashes,
                                    std::span<const std::string> unchanged = {});

}  // namespace kestrovia::shell
