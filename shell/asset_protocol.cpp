/*
 * Answers requests on the app origin from the embedded assets. The address is parsed against the
 * app origin and its path normalised. serve_asset then tries four asset keys in order, picks a
 * content type, and rewrites the configured content-security policy with the served asset's
 * hashes. Headers go out in this order: custom headers, Access-Control-Allow-Origin, Content-Type,
 * then Content-Security-Policy when one is configured.
 */
#include "shell/asset_protocol.hpp"

#include <algorithm>
#include <array>

#include "base/fatal.hpp"
#include "base/percent_encoding.hpp"
#include "base/url.hpp"
#include "shell/app_address.hpp"
#include "shell/content_sniffing.hpp"

namespace kestrovia::shell {
namespace {

// The path of the parsed address, without query and fragment; a bare path
// is read against the app origin.
std::optional<std::string> address_path(std::string_view address) {
    // Parsed once, on the first call; value_or_fatal stops the program if the constant does not
    // parse.
    static const base::url::Url app_origin =
        base::value_or_fatal(base::url::parse(app_origin_address));
    const auto parsed = base::url::parse(address, &app_origin);
    if (!parsed) {
        return std::nullopt;
    }
    return std::string(parsed->pathname());
}

// The path as the lookup and the not-found message use it: without one
// trailing and one leading "/", decoded; the root is "index.html".
std::string request_path(std::string_view address_path) {
    // Examples: "/docs/" gives "docs" and "/" gives "index.html". The trailing "/" is removed
    // before decoding, so an encoded "%2F" at the end remains as "/".
    std::string_view path = address_path;
    if (path.ends_with('/')) {
        path.remove_suffix(1);
    }
    std::string decoded = base::url::utf8_decode_lossy(base::url::percent_decode(path));
    if (decoded.empty()) {
        return "index.html";
    }
    if (decoded.starts_with('/')) {
        decoded.erase(0, 1);
    }
    return decoded;
}

// Every asset key tried starts with "/", so one is added when missing.
std::string rooted(std::string path) {
    if (!path.starts_with('/')) {
        path.insert(0, 1, '/');
    }
    return path;
}

bool is_ascii_whitespace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_ascii_whitespace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_ascii_whitespace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Directive names are ASCII case-insensitive.
bool names_directive(std::string_view directive, std::string_view name) {
    // The name is the text up to the first ASCII whitespace, or the whole directive. "Script-Src
    // 'self'" therefore names "script-src".
    const std::string_view word =
        directive.substr(0, std::find_if(directive.begin(), directive.end(), is_ascii_whitespace) -
                                directive.begin());
    return equal_ignoring_ascii_case(word, name);
}

std::vector<std::uint8_t> text_bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

}  // namespace

std::string content_security_policy(std::string_view policy,
                                    std::span<const context::PolicyHash> hashes,
                                    std::span<const std::string> unchanged) {
    constexpr std::array<std::pair<context::PolicyHashKind, std::string_view>, 2> targets = {{
        {context::PolicyHashKind::script, "script-src"},
        {context::PolicyHashKind::style, "style-src"},
    }};
    const auto kept_as_configured = [&](std::string_view name) {
        return std::any_of(unchanged.begin(), unchanged.end(), [&](const std::string& directive) {
            return equal_ignoring_ascii_case(directive, name);
        });
    };
    // When no hash would be added, the policy is returned byte for byte, with no trimming or
    // rejoining.
    const bool adds_a_hash = std::any_of(hashes.begin(), hashes.end(), [&](const auto& hash) {
        return std::any_of(targets.begin(), targets.end(), [&](const auto& target) {
            return target.first == hash.kind && !kept_as_configured(target.second);
        });
    });
    if (!adds_a_hash) {
        return std::string(policy);
    }
    std::vector<std::string> directives;
    // Splits at ';', and the "<=" lets the last segment be read, with npos clamped to the size.
    // "a; ;b" gives "a" and "b", since empty segments are dropped.
    for (std::size_t start = 0; start <= policy.size();) {
        const std::size_t end = std::min(policy.find(';', start), policy.size());
        if (const std::string_view directive = trim(policy.substr(start, end - start));
            !directive.empty()) {
            directives.emplace_back(directive);
        }
        start = end + 1;
    }
    for (const auto& [kind, name] : targets) {
        if (kept_as_configured(name)) {
            continue;
        }
        std::string* directive = nullptr;
        for (const context::PolicyHash& hash : hashes) {
            if (hash.kind != kind) {
                continue;
            }
            // The directive is looked up only at the first hash of this kind, so a missing one is
            // added only when a hash needs it. The vector grows at most once per target, before
            // the pointer is used, so the pointer stays valid. With duplicates, the first matching
            // directive is extended.
            if (directive == nullptr) {
                const auto found = std::find_if(
                    directives.begin(), directives.end(),
                    [want = name](const std::string& d) { return names_directive(d, want); });
                directive = found != directives.end() ? &*found : &directives.emplace_back(name);
            }
            directive->append(" ").append(hash.source);
        }
    }
    // Rejoined with "; ", so spacing can differ from the configured text.
    std::string joined;
    for (const std::string& directive : directives) {
        if (!joined.empty()) {
            joined += "; ";
        }
        joined += directive;
    }
    return joined;
}

AssetResponse serve_asset(const AssetRequest& request) {
    AssetResponse response;
    response.headers.assign(request.custom_headers.begin(), request.custom_headers.end());
    response.headers.push_back({"Access-Control-Allow-Origin", std::string(request.allow_origin)});

    const std::optional<std::string> address_path_text = address_path(request.address);
    if (!address_path_text) {
        response.status = 400;
        response.headers.push_back({"Content-Type", "text/plain"});
        response.body = text_bytes("not an address: " + std::string(request.address));
        return response;
    }
    const std::string path = request_path(*address_path_text);
    // For path "docs" the keys are "/docs", "/docs.html", "/docs/index.html" and "/index.html".
    // The last key makes any unmatched path fall back to the index page when it exists.
    const std::array<std::string, 4> candidates = {
        rooted(path),
        rooted(path + ".html"),
        rooted(path + "/index.html"),
        "/index.html",
    };
    const std::string* served = nullptr;
    std::optional<std::vector<std::uint8_t>> bytes;
    for (const std::string& candidate : candidates) {
        bytes = request.assets.get_asset(candidate);
        if (bytes) {
            // Keeps the key actually found, so the policy hashes belong to the served asset rather
            // than to the requested path.
            served = &candidate;
            break;
        }
    }
    if (!bytes) {
        // Reached only when even "/index.html" is missing.
        response.status = 500;
        response.headers.push_back({"Content-Type", "text/plain"});
        response.body = text_bytes("asset not found: " + path);
        return response;
    }

    response.body = std::move(*bytes);
    // The SVG type depends on the requested path's suffix. Every other type is sniffed from the
    // body bytes.
    const std::string_view type = path.ends_with(".svg") ? std::string_view("image/svg+xml")
                                                         : sniff_content_type(response.body);
    response.headers.push_back({"Content-Type", std::string(type)});
    // With no configured policy no header is sent. With hashing off, the empty hash list returns
    // the policy unchanged.
    if (request.content_security_policy) {
        const std::vector<context::PolicyHash> hashes = request.add_policy_hashes
                                                            ? request.assets.policy_hashes(*served)
                                                            : std::vector<context::PolicyHash>();
        response.headers.push_back(
            {"Content-Security-Policy",
             content_security_policy(*request.content_security_policy, hashes,
                                     request.directives_without_hashes)});
    }
    return response;
}

}  // namespace kestrovia::shell
