// What the security settings add to every answer on the app origin: their
// own response headers and the content-security policy.
#pragma once

#include <optional>
#include <string>
#include <vector>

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
};

// Header values are written as a text as it is, a list joined with ", ",
// a map as "key value" pairs (just "key" for an empty value) joined with
// "; ". A policy map is written "directive source source; directive".
// A header or policy holding CR or LF would split the response: it is left
// out. The development policy is not read: this program has no development
// runs.
AppOriginPolicy app_origin_policy(const context::SecuritySettings& security);

}  // namespace kestrovia::shell
