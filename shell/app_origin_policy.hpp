// What the security settings add to every answer on the app origin: their
// own response headers and the content-security policy.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "context/app_config.hpp"
#include "shell/asset_protocol.hpp"

namespace kestrovia::shell {

struct AppOriginPolicy {
    // The configured response headers that are present, in the order of
    // context::response_header_names.
    std::vector<HeaderField> headers;
    std::optional<std::string> content_security_policy;
    // Unset when the settings keep the policy of served assets as configured.
    bool add_policy_hashes = true;
    // Directives that get no hashes.
    std::vector<std::string> directives_without_hashes;
    // Configured headers that cannot be sent and are left out, by name.
    std::vector<std::string> left_out_headers;
};

// Header values are written as a text as it is, a list joined with ", ",
// a map as "key value" pairs (just "key" for an empty value) joined with
// "; ". A policy map is written "directive source source; directive".
// A value holding CR or LF would split the response. Such a header is left
// out; such a policy is an error, since pages would otherwise go out with no
// policy at all. The development policy is not read: this program has no
// development runs.
base::Result<AppOriginPolicy, std::string> app_origin_policy(
    const context::SecuritySettings& security);

}  // namespace kestrovia::shell
