/*
 * Turns the security settings into the policy the app origin applies. Each configured header value
 * is flattened to text and the content policy is written out. Both are checked for CR and LF: a
 * header that fails is only left out, but a policy that fails stops the whole call. The setting
 * that keeps the policy as configured then decides whether assets' hashes are added.
 */
#include "shell/app_origin_policy.hpp"

#include <string_view>
#include <utility>
#include <variant>

namespace kestrovia::shell {
namespace {

// Lets std::visit take one lambda per alternative of a variant.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// The writer appends each item, and the separator goes before every item but the first. An empty
// range gives "".
template <class Range, class Write>
std::string join(const Range& items, std::string_view separator, Write write) {
    std::string joined;
    bool first = true;
    for (const auto& item : items) {
        // std::exchange returns the old flag and clears it, so the separator is skipped only on
        // the first pass.
        if (!std::exchange(first, false)) {
            joined += separator;
        }
        write(joined, item);
    }
    return joined;
}

// Empty words are skipped, so a map entry with an empty value becomes just "key", with no trailing
// space.
void append_word(std::string& out, std::string_view word) {
    if (!word.empty()) {
        out.append(" ").append(word);
    }
}

std::string header_text(const context::HeaderValue& value) {
    return std::visit(Overloaded{
                          [](const std::string& text) { return text; },
                          [](const std::vector<std::string>& list) {
                              return join(
                                  list, ", ",
                                  [](std::string& out, const std::string& item) { out += item; });
                          },
                          [](const std::map<std::string, std::string>& map) {
                              // std::map iterates in key order, so {"b": "", "a": "1"} is written
                              // "a 1; b".
                              return join(map, "; ", [](std::string& out, const auto& entry) {
                                  out += entry.first;
                                  append_word(out, entry.second);
                              });
                          },
                      },
                      value);
}

std::string policy_text(const context::ContentPolicy& policy) {
    return std::visit(
        Overloaded{
            [](const std::string& text) { return text; },
            [](const std::map<std::string, context::PolicySources>& directives) {
                // Directives come out sorted by name: {"script-src": ["'self'", "x"], "img-src":
                // ""} becomes "img-src; script-src 'self' x".
                return join(directives, "; ", [](std::string& out, const auto& directive) {
                    out += directive.first;
                    std::visit(Overloaded{
                                   [&](const std::string& source) { append_word(out, source); },
                                   [&](const std::vector<std::string>& sources) {
                                       for (const std::string& source : sources) {
                                           append_word(out, source);
                                       }
                                   },
                               },
                               directive.second);
                });
            },
        },
        policy);
}

bool splits_response(std::string_view value) {
    return value.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace

base::Result<AppOriginPolicy, std::string> app_origin_policy(
    const context::SecuritySettings& security) {
    AppOriginPolicy policy;
    if (security.response_headers) {
        const auto& values = security.response_headers->values;
        // Index i pairs each value with the header name at the same position. Absent values send
        // nothing and are not listed as left out.
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (!values[i]) {
                continue;
            }
            std::string name(context::response_header_names[i]);
            std::string text = header_text(*values[i]);
            // Only this header is dropped and recorded by name. The other headers are still sent.
            if (splits_response(text)) {
                policy.left_out_headers.push_back(std::move(name));
            } else {
                policy.headers.push_back({std::move(name), std::move(text)});
            }
        }
    }
    if (security.content_policy) {
        std::string text = policy_text(*security.content_policy);
        // Unlike a header, a policy with a line break fails the call, so no AppOriginPolicy is
        // returned.
        if (splits_response(text)) {
            return base::fail(std::string(
                "the content-security policy holds a carriage return or line feed, which no "
                "response header can carry"));
        }
        policy.content_security_policy = std::move(text);
    }
    // true keeps the policy as configured and turns hashing off, and false adds hashes everywhere.
    // A list leaves add_policy_hashes at its default of true and names the directives that are
    // exempt.
    std::visit(Overloaded{
                   [&](bool keep_as_configured) { policy.add_policy_hashes = !keep_as_configured; },
                   [&](const std::vector<std::string>& directives) {
                       policy.directives_without_hashes = directives;
                   },
               },
               security.skip_asset_policy_rewrite);
    return policy;
}

}  // namespace kestrovia::shell
