// URLs as the WHATWG URL Standard parses them: the basic URL parser without
// a state override, with UTF-8 as the query encoding.
//
// A parsed URL is its serialisation (href) and the positions of its parts in
// it. Every accessor returning std::string_view points into the Url's own
// text and stays valid while that Url object lives and is not assigned to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/percent_encoding.hpp"
#include "base/result.hpp"

namespace kestrovia::base::url {

// Why an input is not a URL; one enumerator per validation error of the
// standard that makes the parser return failure.
enum class ParseError : std::uint8_t {
    missing_scheme_non_relative_url,  // no scheme, and no base that it could be relative to
    host_missing,                     // a special URL or credentials without a host
    port_out_of_range,                // port above 65535
    port_invalid,                     // port with a character other than a digit
    domain_to_ascii,                  // UTS #46 rejected the domain
    domain_invalid_code_point,        // a forbidden domain code point after UTS #46
    host_invalid_code_point,          // a forbidden host code point in an opaque host
    ipv4_too_many_parts,              // more than four dotted parts
    ipv4_non_numeric_part,            // a part that is not a number
    ipv4_out_of_range_part,           // a part too large for its position
    ipv6_unclosed,                    // "[" without "]"
    ipv6_invalid_compression,         // a lone ":" at the start
    ipv6_too_many_pieces,             // more than eight pieces
    ipv6_multiple_compression,        // "::" twice
    ipv6_invalid_code_point,          // a character that does not belong in an IPv6 address
    ipv6_too_few_pieces,              // fewer than eight pieces and no "::"
    ipv4_in_ipv6_too_many_pieces,     // an embedded IPv4 address after the seventh piece
    ipv4_in_ipv6_invalid_code_point,  // a bad character in an embedded IPv4 address
    ipv4_in_ipv6_out_of_range_part,   // an embedded IPv4 part above 255
    ipv4_in_ipv6_too_few_parts,       // an embedded IPv4 address with fewer than four parts
};

// A short English sentence naming the fault, for reports.
std::string diagnostic(const ParseError& error);

enum class HostKind : std::uint8_t {
    none,    // no host at all ("mailto:x", "foo:/x")
    empty,   // the empty host ("file:///x", "foo:///x")
    domain,  // a domain (special schemes)
    ipv4,
    ipv6,
    opaque,  // a non-empty opaque host (non-special schemes)
};

// The origin of a URL: a (scheme, host, port) tuple, or opaque. An opaque
// origin equals only itself and its copies; each call that makes one makes a
// new one, as the standard's "new opaque origin" does.
class Origin {
  public:
    // A tuple origin; `host` is the serialised host, `port` absent when it
    // is the scheme's default.
    static Origin tuple(std::string scheme, std::string host, std::optional<std::uint16_t> port);
    static Origin opaque();

    bool is_opaque() const noexcept { return opaque_id_ != 0; }
    const std::string& scheme() const noexcept { return scheme_; }
    const std::string& host() const noexcept { return host_; }
    std::optional<std::uint16_t> port() const noexcept { return port_; }

    // "https://example.com:8443", or "null" for an opaque origin.
    std::string serialize() const;

    friend bool operator==(const Origin& a, const Origin& b) noexcept;

  private:
    Origin() = default;

    std::string scheme_;
    std::string host_;
    std::optional<std::uint16_t> port_;
    std::uint64_t opaque_id_ = 0;
};

class Url {
  public:
    std::string_view href() const noexcept { return href_; }
    std::string_view protocol() const noexcept;  // "https:"
    std::string_view scheme() const noexcept;    // "https"
    std::string_view username() const noexcept;
    std::string_view password() const noexcept;
    std::string_view host() const noexcept;      // hostname and ":port" when there is a port
    std::string_view hostname() const noexcept;  // IPv6 addresses with their brackets
    std::string_view port() const noexcept;      // "" when absent or the scheme's default
    std::optional<std::uint16_t> port_number() const noexcept { return port_; }
    std::string_view pathname() const noexcept;
    std::string_view search() const noexcept;  // "?q" or "" (also for an empty query)
    std::string_view hash() const noexcept;    // "#f" or "" (also for an empty fragment)

    HostKind host_kind() const noexcept { return host_kind_; }
    bool has_opaque_path() const noexcept { return opaque_path_; }
    // http, https, ws, wss, ftp and file.
    bool is_special() const noexcept { return special_; }
    // Whether there is a query or a fragment, even an empty one ("x:?" has).
    bool has_query() const noexcept { return search_start_ != npos; }
    bool has_fragment() const noexcept { return hash_start_ != npos; }

    Origin origin() const;

    // Equal serialisations; the fragment counts.
    friend bool operator==(const Url& a, const Url& b) noexcept { return a.href_ == b.href_; }

  private:
    friend class UrlBuilder;
    static constexpr std::size_t npos = std::string::npos;

    Url() = default;

    // https://user:pass@example.com:1234/foo/bar?baz#quux
    //       |     |    |          |    |       |   |
    //       |     |    |          |    |       |   hash_start_
    //       |     |    |          |    |       search_start_
    //       |     |    |          |    pathname_start_
    //       |     |    |          host_end_
    //       |     |    host_start_ (after "@", or after "//" without credentials)
    //       |     username_end_
    //       protocol_end_ (after ":")
    // Without a host, username_end_, host_start_ and host_end_ equal
    // protocol_end_. A "/." that keeps an empty first path segment from
    // reading as a host lies between host_end_ and pathname_start_.
    std::string href_;
    std::size_t protocol_end_ = 0;
    std::size_t username_start_ = 0;
    std::size_t username_end_ = 0;
    std::size_t host_start_ = 0;
    std::size_t host_end_ = 0;
    std::size_t pathname_start_ = 0;
    std::size_t search_start_ = npos;
    std::size_t hash_start_ = npos;
    std::optional<std::uint16_t> port_;
    HostKind host_kind_ = HostKind::none;
    bool opaque_path_ = false;
    bool special_ = false;
};

// Parses `input` (UTF-8; bytes that are not valid UTF-8 are read as U+FFFD)
// on its own, or relative to `base` when one is given.
Result<Url, ParseError> parse(std::string_view input, const Url* base = nullptr);

}  // namespace kestrovia::base::url
