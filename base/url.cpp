// The basic URL parser of the WHATWG URL Standard, without a state override.
// Input is UTF-8 and is walked byte by byte: every state compares against
// ASCII only, and every percent-encode set holds all bytes above 0x7E, so
// bytes and code points give the same result.
#include "base/url.hpp"

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/url_detail.hpp"

namespace kestrovia::base::url {

using detail::EncodeSet;
using detail::percent_encode_append;

namespace {

constexpr int eof = -1;

bool is_ascii_alpha(int c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_digit(int c) noexcept {
    return c >= '0' && c <= '9';
}
bool is_ascii_alphanumeric(int c) noexcept {
    return is_ascii_alpha(c) || is_ascii_digit(c);
}
char to_lower(int c) noexcept {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
}

std::optional<std::uint16_t> special_default_port(std::string_view scheme, bool& special) {
    special = true;
    if (scheme == "http" || scheme == "ws") {
        return 80;
    }
    if (scheme == "https" || scheme == "wss") {
        return 443;
    }
    if (scheme == "ftp") {
        return 21;
    }
    special = scheme == "file";
    return std::nullopt;
}

bool is_windows_drive_letter(std::string_view s) noexcept {
    return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) noexcept {
    return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':';
}

bool starts_with_windows_drive_letter(std::string_view s) noexcept {
    if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) {
        return false;
    }
    return s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#';
}

bool equals_ignoring_case(std::string_view a, std::string_view lower) noexcept {
    if (a.size() != lower.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (to_lower(static_cast<unsigned char>(a[i])) != lower[i]) {
            return false;
        }
    }
    return true;
}

bool is_single_dot(std::string_view s) noexcept {
    return s == "." || equals_ignoring_case(s, "%2e");
}

bool is_double_dot(std::string_view s) noexcept {
    return s == ".." || equals_ignoring_case(s, ".%2e") || equals_ignoring_case(s, "%2e.") ||
           equals_ignoring_case(s, "%2e%2e");
}

// Leading and trailing C0 controls and spaces go, and so do tabs and
// newlines anywhere.
std::string preprocess(std::string_view input) {
    while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) {
        input.remove_prefix(1);
    }
    while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) {
        input.remove_suffix(1);
    }
    std::string out;
    out.reserve(input.size());
    for (char c : input) {
        if (c != '\t' && c != '\n' && c != '\r') {
            out += c;
        }
    }
    if (!detail::is_valid_utf8(out)) {
        // The standard parses scalar values; text that is not UTF-8 is read
        // the way a UTF-8 decoder reads it.
        out = utf8_decode_lossy(out);
    }
    return out;
}

enum class State : std::uint8_t {
    scheme_start,
    scheme,
    no_scheme,
    special_relative_or_authority,
    path_or_authority,
    relative,
    relative_slash,
    special_authority_slashes,
    special_authority_ignore_slashes,
    authority,
    // The hostname state differs from the host state only under a state
    // override, which this parser does not take; one enumerator serves both.
    host,
    port,
    file,
    file_slash,
    file_host,
    path_start,
    path,
    opaque_path,
    query,
    fragment,
};

// A URL record as the standard has it, while it is being built. The path
// list is kept serialised: "/a/b" for ["a", "b"], "" for [], "/" for [""];
// an opaque path is its own text.
struct Record {
    std::string scheme;
    bool special = false;
    std::optional<std::uint16_t> scheme_default_port;
    std::string username;
    std::string password;
    HostKind host_kind = HostKind::none;
    std::string host;
    std::optional<std::uint16_t> port;
    std::string path;
    bool opaque_path = false;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    void set_scheme(std::string value) {
        scheme = std::move(value);
        scheme_default_port = special_default_port(scheme, special);
    }

    void set_host(detail::Host value) {
        host_kind = value.kind;
        host = std::move(value.text);
    }

    // A relative reference keeps the base's credentials, host and port.
    void copy_authority(const Record& base) {
        username = base.username;
        password = base.password;
        host_kind = base.host_kind;
        host = base.host;
        port = base.port;
    }

    bool path_empty() const noexcept { return path.empty(); }

    // Whether path[0] is a normalised Windows drive letter ("C:").
    bool first_segment_is_drive_letter() const noexcept {
        return path.size() >= 3 && is_normalized_windows_drive_letter(path.substr(1, 2)) &&
               (path.size() == 3 || path[3] == '/');
    }

    std::string_view first_segment() const noexcept {
        const std::size_t end = path.find('/', 1);
        return std::string_view(path).substr(1, end == std::string::npos ? end : end - 1);
    }

    void append_segment(std::string_view segment) {
        path += '/';
        path += segment;
    }

    // Removes the last segment; a file URL keeps a lone drive letter. Only
    // the removed segment is scanned, so repeated ".." stays linear.
    void shorten_path() {
        if (scheme == "file" && path.size() == 3 && first_segment_is_drive_letter()) {
            return;
        }
        const std::size_t slash = path.rfind('/');
        if (slash != std::string::npos) {
            path.erase(slash);
        }
    }
};

}  // namespace

class UrlBuilder {
  public:
    // The record of an already parsed URL, to parse relative to it.
    static Record record_of(const Url& url) {
        Record r;
        r.set_scheme(std::string(url.scheme()));
        r.username = url.username();
        r.password = url.password();
        r.host_kind = url.host_kind_;
        r.host = url.hostname();
        r.port = url.port_;
        r.path = url.pathname();
        r.opaque_path = url.opaque_path_;
        if (url.has_query()) {
            const std::size_t end = url.has_fragment() ? url.hash_start_ : url.href_.size();
            r.query = url.href_.substr(url.search_start_ + 1, end - url.search_start_ - 1);
        }
        return r;
    }

    // The URL serializer, noting where each part lands.
    static Url serialize(const Record& r) {
        Url url;
        std::string& out = url.href_;
        out.reserve(r.scheme.size() + r.username.size() + r.password.size() + r.host.size() +
                    r.path.size() + (r.query ? r.query->size() : 0) +
                    (r.fragment ? r.fragment->size() : 0) + 16);
        out += r.scheme;
        out += ':';
        url.protocol_end_ = out.size();
        url.username_start_ = url.username_end_ = url.host_start_ = out.size();
        if (r.host_kind != HostKind::none) {
            out += "//";
            url.username_start_ = out.size();
            out += r.username;
            url.username_end_ = out.size();
            if (!r.password.empty()) {
                out += ':';
                out += r.password;
            }
            if (!r.username.empty() || !r.password.empty()) {
                out += '@';
            }
            url.host_start_ = out.size();
            out += r.host;
        }
        url.host_end_ = out.size();
        if (r.port) {
            out += ':';
            out += std::to_string(*r.port);
        }
        // Without a host, "/." keeps a path that starts with "//" from being
        // read back as an authority.
        if (r.host_kind == HostKind::none && !r.opaque_path && r.path.size() > 1 &&
            r.path[0] == '/' && r.path[1] == '/') {
            out += "/.";
        }
        url.pathname_start_ = out.size();
        out += r.path;
        if (r.query) {
            url.search_start_ = out.size();
            out += '?';
            out += *r.query;
        }
        if (r.fragment) {
            url.hash_start_ = out.size();
            out += '#';
            out += *r.fragment;
        }
        url.port_ = r.port;
        url.host_kind_ = r.host_kind;
        url.opaque_path_ = r.opaque_path;
        url.special_ = r.special;
        return url;
    }
};

namespace {

class Parser {
  public:
    Parser(std::string_view input, const Record* base) : input_(input), base_(base) {}

    Result<Record, ParseError> run();

  private:
    int at(std::size_t i) const noexcept {
        return i < input_.size() ? static_cast<unsigned char>(input_[i]) : eof;
    }
    // Whether the input after the current code point starts with `c`.
    bool remaining_starts_with(char c) const noexcept { return at(pointer_ + 1) == c; }
    // The current code point and all after it.
    std::string_view from_pointer() const noexcept {
        return pointer_ < input_.size() ? input_.substr(pointer_) : std::string_view{};
    }
    bool is_special_slash(int c) const noexcept { return c == '/' || (url_.special && c == '\\'); }
    // The end of an authority, host or port.
    bool ends_authority(int c) const noexcept {
        return c == eof || c == '/' || c == '?' || c == '#' || (url_.special && c == '\\');
    }
    // Moves back so that the loop's step lands on the current code point again.
    void back(std::size_t count = 1) noexcept { pointer_ -= count; }

    std::optional<ParseError> step(int c);

    std::string_view input_;
    const Record* base_;
    Record url_;
    State state_ = State::scheme_start;
    std::string buffer_;
    bool at_sign_seen_ = false;
    bool inside_brackets_ = false;
    bool password_token_seen_ = false;
    // The port state's buffer, as its value.
    std::uint32_t port_value_ = 0;
    bool port_digits_ = false;
    // Unsigned on purpose: moving back from 0 wraps, and the loop's
    // increment brings it back to 0.
    std::size_t pointer_ = 0;
};

Result<Record, ParseError> Parser::run() {
    for (pointer_ = 0;; ++pointer_) {
        if (auto error = step(at(pointer_))) {
            return fail(*error);
        }
        if (pointer_ == input_.size()) {
            break;
        }
    }
    return std::move(url_);
}

std::optional<ParseError> Parser::step(int c) {
    switch (state_) {
        case State::scheme_start:
            // A letter starts a scheme; anything else means there is none.
            if (is_ascii_alpha(c)) {
                buffer_ += to_lower(c);
                state_ = State::scheme;
            } else {
                state_ = State::no_scheme;
                back();
            }
            break;

        case State::scheme:
            // Letters, digits, "+", "-" and "." continue the scheme; ":" ends it.
            if (is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.') {
                buffer_ += to_lower(c);
            } else if (c == ':') {
                url_.set_scheme(std::move(buffer_));
                buffer_.clear();
                if (url_.scheme == "file") {
                    state_ = State::file;
                } else if (url_.special && base_ != nullptr && base_->scheme == url_.scheme) {
                    state_ = State::special_relative_or_authority;
                } else if (url_.special) {
                    state_ = State::special_authority_slashes;
                } else if (remaining_starts_with('/')) {
                    state_ = State::path_or_authority;
                    ++pointer_;
                } else {
                    url_.opaque_path = true;
                    state_ = State::opaque_path;
                }
            } else {
                // Not a scheme after all: start over without one.
                buffer_.clear();
                state_ = State::no_scheme;
                pointer_ = static_cast<std::size_t>(-1);
            }
            break;

        case State::no_scheme:
            // Without a scheme the input is relative to the base, if it can be.
            if (base_ == nullptr || (base_->opaque_path && c != '#')) {
                return ParseError::missing_scheme_non_relative_url;
            }
            if (base_->opaque_path && c == '#') {
                url_.set_scheme(base_->scheme);
                url_.path = base_->path;
                url_.opaque_path = true;
                url_.query = base_->query;
                url_.fragment.emplace();
                state_ = State::fragment;
            } else if (base_->scheme != "file") {
                state_ = State::relative;
                back();
            } else {
                state_ = State::file;
                back();
            }
            break;

        case State::special_relative_or_authority:
            // "//" after a special scheme equal to the base's starts an authority.
            if (c == '/' && remaining_starts_with('/')) {
                state_ = State::special_authority_ignore_slashes;
                ++pointer_;
            } else {
                state_ = State::relative;
                back();
            }
            break;

        case State::path_or_authority:
            // A second "/" starts an authority, anything else a path.
            if (c == '/') {
                state_ = State::authority;
            } else {
                state_ = State::path;
                back();
            }
            break;

        case State::relative:
            // Take the base's scheme; what follows decides how much more of it.
            url_.set_scheme(base_->scheme);
            if (is_special_slash(c)) {
                state_ = State::relative_slash;
            } else {
                url_.copy_authority(*base_);
                url_.path = base_->path;
                url_.query = base_->query;
                if (c == '?') {
                    url_.query.emplace();
                    state_ = State::query;
                } else if (c == '#') {
                    url_.fragment.emplace();
                    state_ = State::fragment;
                } else if (c != eof) {
                    url_.query.reset();
                    url_.shorten_path();
                    state_ = State::path;
                    back();
                }
            }
            break;

        case State::relative_slash:
            // "//" starts an authority; a single "/" keeps the base's.
            if (url_.special && (c == '/' || c == '\\')) {
                state_ = State::special_authority_ignore_slashes;
            } else if (c == '/') {
                state_ = State::authority;
            } else {
                url_.copy_authority(*base_);
                state_ = State::path;
                back();
            }
            break;

        case State::special_authority_slashes:
            // Expect "//", but go on without it.
            if (c == '/' && remaining_starts_with('/')) {
                state_ = State::special_authority_ignore_slashes;
                ++pointer_;
            } else {
                state_ = State::special_authority_ignore_slashes;
                back();
            }
            break;

        case State::special_authority_ignore_slashes:
            // Skip any further slashes and backslashes.
            if (c != '/' && c != '\\') {
                state_ = State::authority;
                back();
            }
            break;

        case State::authority:
            // Up to the last "@" is credentials; the rest goes back to the host state.
            if (c == '@') {
                if (at_sign_seen_) {
                    buffer_.insert(0, "%40");
                }
                at_sign_seen_ = true;
                for (char b : buffer_) {
                    if (b == ':' && !password_token_seen_) {
                        password_token_seen_ = true;
                        continue;
                    }
                    percent_encode_append(password_token_seen_ ? url_.password : url_.username, b,
                                          EncodeSet::userinfo);
                }
                buffer_.clear();
            } else if (ends_authority(c)) {
                if (at_sign_seen_ && buffer_.empty()) {
                    return ParseError::host_missing;
                }
                back(buffer_.size() + 1);
                buffer_.clear();
                state_ = State::host;
            } else {
                buffer_ += static_cast<char>(c);
            }
            break;

        case State::host:
            // ":" outside brackets ends the host and starts a port.
            if (c == ':' && !inside_brackets_) {
                if (buffer_.empty()) {
                    return ParseError::host_missing;
                }
                auto host = detail::parse_host(buffer_, !url_.special);
                if (!host) {
                    return host.error();
                }
                url_.set_host(std::move(host).value());
                buffer_.clear();
                state_ = State::port;
            } else if (ends_authority(c)) {
                // The end of the authority ends the host.
                back();
                if (url_.special && buffer_.empty()) {
                    return ParseError::host_missing;
                }
                auto host = detail::parse_host(buffer_, !url_.special);
                if (!host) {
                    return host.error();
                }
                url_.set_host(std::move(host).value());
                buffer_.clear();
                state_ = State::path_start;
            } else {
                if (c == '[') {
                    inside_brackets_ = true;
                } else if (c == ']') {
                    inside_brackets_ = false;
                }
                buffer_ += static_cast<char>(c);
            }
            break;

        case State::port:
            // Digits up to the end of the authority; the scheme's default becomes none.
            if (is_ascii_digit(c)) {
                // Leading zeros are allowed: keep the value, capped above the range.
                port_value_ = std::min<std::uint32_t>(
                    port_value_ * 10 + static_cast<std::uint32_t>(c - '0'), 65536);
                port_digits_ = true;
            } else if (ends_authority(c)) {
                if (port_digits_) {
                    if (port_value_ > 65535) {
                        return ParseError::port_out_of_range;
                    }
                    const auto port = static_cast<std::uint16_t>(port_value_);
                    if (url_.scheme_default_port == port) {
                        url_.port.reset();
                    } else {
                        url_.port = port;
                    }
                }
                state_ = State::path_start;
                back();
            } else {
                return ParseError::port_invalid;
            }
            break;

        case State::file:
            // A file URL; without slashes it may lean on a file base.
            url_.set_scheme("file");
            url_.host_kind = HostKind::empty;
            url_.host.clear();
            if (c == '/' || c == '\\') {
                state_ = State::file_slash;
            } else if (base_ != nullptr && base_->scheme == "file") {
                url_.host_kind = base_->host_kind;
                url_.host = base_->host;
                url_.path = base_->path;
                url_.query = base_->query;
                if (c == '?') {
                    url_.query.emplace();
                    state_ = State::query;
                } else if (c == '#') {
                    url_.fragment.emplace();
                    state_ = State::fragment;
                } else if (c != eof) {
                    url_.query.reset();
                    if (!starts_with_windows_drive_letter(from_pointer())) {
                        url_.shorten_path();
                    } else {
                        url_.path.clear();
                    }
                    state_ = State::path;
                    back();
                }
            } else {
                state_ = State::path;
                back();
            }
            break;

        case State::file_slash:
            // "//" starts a host; one slash keeps the base's host and drive letter.
            if (c == '/' || c == '\\') {
                state_ = State::file_host;
            } else {
                if (base_ != nullptr && base_->scheme == "file") {
                    url_.host_kind = base_->host_kind;
                    url_.host = base_->host;
                    if (!starts_with_windows_drive_letter(from_pointer()) &&
                        base_->first_segment_is_drive_letter()) {
                        url_.append_segment(base_->first_segment());
                    }
                }
                state_ = State::path;
                back();
            }
            break;

        case State::file_host:
            // Up to the end of the authority: a drive letter, nothing, or a host.
            if (c == eof || c == '/' || c == '\\' || c == '?' || c == '#') {
                back();
                if (is_windows_drive_letter(buffer_)) {
                    // A drive letter, not a host: the buffer carries on as the
                    // first path segment.
                    state_ = State::path;
                } else if (buffer_.empty()) {
                    url_.host_kind = HostKind::empty;
                    url_.host.clear();
                    state_ = State::path_start;
                } else {
                    auto host = detail::parse_host(buffer_, !url_.special);
                    if (!host) {
                        return host.error();
                    }
                    if (host->kind == HostKind::domain && host->text == "localhost") {
                        host->kind = HostKind::empty;
                        host->text.clear();
                    }
                    url_.set_host(std::move(host).value());
                    buffer_.clear();
                    state_ = State::path_start;
                }
            } else {
                buffer_ += static_cast<char>(c);
            }
            break;

        case State::path_start:
            // Special URLs always have a path; others may go straight to query or fragment.
            if (url_.special) {
                state_ = State::path;
                if (c != '/' && c != '\\') {
                    back();
                }
            } else if (c == '?') {
                url_.query.emplace();
                state_ = State::query;
            } else if (c == '#') {
                url_.fragment.emplace();
                state_ = State::fragment;
            } else if (c != eof) {
                state_ = State::path;
                if (c != '/') {
                    back();
                }
            }
            break;

        case State::path:
            // A slash, "?", "#" or the end closes a segment; dot segments move up or vanish.
            if (c == eof || is_special_slash(c) || c == '?' || c == '#') {
                const bool slash = is_special_slash(c);
                if (is_double_dot(buffer_)) {
                    url_.shorten_path();
                    if (!slash) {
                        url_.append_segment("");
                    }
                } else if (is_single_dot(buffer_) && !slash) {
                    url_.append_segment("");
                } else if (!is_single_dot(buffer_)) {
                    if (url_.scheme == "file" && url_.path_empty() &&
                        is_windows_drive_letter(buffer_)) {
                        buffer_[1] = ':';
                    }
                    url_.append_segment(buffer_);
                }
                buffer_.clear();
                if (c == '?') {
                    url_.query.emplace();
                    state_ = State::query;
                } else if (c == '#') {
                    url_.fragment.emplace();
                    state_ = State::fragment;
                }
            } else {
                percent_encode_append(buffer_, static_cast<char>(c), EncodeSet::path);
            }
            break;

        case State::opaque_path:
            // Everything up to "?" or "#" is the path, with controls encoded.
            if (c == '?') {
                url_.query.emplace();
                state_ = State::query;
            } else if (c == '#') {
                url_.fragment.emplace();
                state_ = State::fragment;
            } else if (c == ' ' && (remaining_starts_with('?') || remaining_starts_with('#'))) {
                // A space right before the query or fragment is encoded, so that
                // removing those never leaves a trailing space.
                url_.path += "%20";
            } else if (c != eof) {
                percent_encode_append(url_.path, static_cast<char>(c), EncodeSet::c0_control);
            }
            break;

        case State::query:
            // Up to "#" is the query. The standard collects it and encodes it at
            // the end; with UTF-8 as the encoding, encoding each byte now is the same.
            if (c == '#') {
                url_.fragment.emplace();
                state_ = State::fragment;
            } else if (c != eof) {
                percent_encode_append(*url_.query, static_cast<char>(c),
                                      url_.special ? EncodeSet::special_query : EncodeSet::query);
            }
            break;

        case State::fragment:
            // The rest is the fragment.
            if (c != eof) {
                percent_encode_append(*url_.fragment, static_cast<char>(c), EncodeSet::fragment);
            }
            break;
    }
    return std::nullopt;
}

}  // namespace

std::string diagnostic(const ParseError& error) {
    switch (error) {
        case ParseError::missing_scheme_non_relative_url:
            return "relative URL without a base";
        case ParseError::host_missing:
            return "empty host";
        case ParseError::port_out_of_range:
            return "port number out of range";
        case ParseError::port_invalid:
            return "invalid port number";
        case ParseError::domain_to_ascii:
            return "invalid international domain name";
        case ParseError::domain_invalid_code_point:
            return "invalid domain character";
        case ParseError::host_invalid_code_point:
            return "invalid host character";
        case ParseError::ipv4_too_many_parts:
            return "invalid IPv4 address: more than four parts";
        case ParseError::ipv4_non_numeric_part:
            return "invalid IPv4 address: a part is not a number";
        case ParseError::ipv4_out_of_range_part:
            return "invalid IPv4 address: a part is out of range";
        case ParseError::ipv6_unclosed:
            return "invalid IPv6 address: missing \"]\"";
        case ParseError::ipv6_invalid_compression:
            return "invalid IPv6 address: starts with a single \":\"";
        case ParseError::ipv6_too_many_pieces:
            return "invalid IPv6 address: more than eight pieces";
        case ParseError::ipv6_multiple_compression:
            return "invalid IPv6 address: more than one \"::\"";
        case ParseError::ipv6_invalid_code_point:
            return "invalid IPv6 address: invalid character";
        case ParseError::ipv6_too_few_pieces:
            return "invalid IPv6 address: fewer than eight pieces";
        case ParseError::ipv4_in_ipv6_too_many_pieces:
            return "invalid IPv6 address: embedded IPv4 address after too many pieces";
        case ParseError::ipv4_in_ipv6_invalid_code_point:
            return "invalid IPv6 address: invalid character in embedded IPv4 address";
        case ParseError::ipv4_in_ipv6_out_of_range_part:
            return "invalid IPv6 address: embedded IPv4 part out of range";
        case ParseError::ipv4_in_ipv6_too_few_parts:
            return "invalid IPv6 address: embedded IPv4 address with fewer than four parts";
    }
    return "invalid URL";
}

// ---- Url -------------------------------------------------------------------

std::string_view Url::protocol() const noexcept {
    return href().substr(0, protocol_end_);
}

std::string_view Url::scheme() const noexcept {
    return href().substr(0, protocol_end_ - 1);
}

std::string_view Url::username() const noexcept {
    return href().substr(username_start_, username_end_ - username_start_);
}

std::string_view Url::password() const noexcept {
    if (username_end_ < host_start_ && href_[username_end_] == ':') {
        return href().substr(username_end_ + 1, host_start_ - 1 - (username_end_ + 1));
    }
    return {};
}

std::string_view Url::hostname() const noexcept {
    return href().substr(host_start_, host_end_ - host_start_);
}

std::string_view Url::host() const noexcept {
    const std::size_t end = port_ ? pathname_start_ : host_end_;
    return href().substr(host_start_, end - host_start_);
}

std::string_view Url::port() const noexcept {
    if (!port_) {
        return {};
    }
    return href().substr(host_end_ + 1, pathname_start_ - host_end_ - 1);
}

std::string_view Url::pathname() const noexcept {
    const std::size_t end =
        search_start_ != npos ? search_start_ : (hash_start_ != npos ? hash_start_ : href_.size());
    return href().substr(pathname_start_, end - pathname_start_);
}

std::string_view Url::search() const noexcept {
    if (search_start_ == npos) {
        return {};
    }
    const std::size_t end = hash_start_ != npos ? hash_start_ : href_.size();
    return end - search_start_ <= 1 ? std::string_view{}
                                    : href().substr(search_start_, end - search_start_);
}

std::string_view Url::hash() const noexcept {
    if (hash_start_ == npos || href_.size() - hash_start_ <= 1) {
        return {};
    }
    return href().substr(hash_start_);
}

Origin Url::origin() const {
    const std::string_view s = scheme();
    if (s == "blob") {
        // A blob URL's origin is that of the http(s) URL in its path.
        auto inner = parse(pathname());
        if (inner && (inner->scheme() == "http" || inner->scheme() == "https")) {
            return inner->origin();
        }
        return Origin::opaque();
    }
    if (s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp") {
        return Origin::tuple(std::string(s), std::string(hostname()), port_);
    }
    // file: and every other scheme get a new opaque origin.
    return Origin::opaque();
}

Result<Url, ParseError> parse(std::string_view input, const Url* base) {
    const std::string text = preprocess(input);
    std::optional<Record> base_record;
    if (base != nullptr) {
        base_record = UrlBuilder::record_of(*base);
    }
    auto record = Parser(text, base_record ? &*base_record : nullptr).run();
    if (!record) {
        return fail(record.error());
    }
    return UrlBuilder::serialize(*record);
}

// ---- Origin ----------------------------------------------------------------

Origin Origin::tuple(std::string scheme, std::string host, std::optional<std::uint16_t> port) {
    Origin origin;
    origin.scheme_ = std::move(scheme);
    origin.host_ = std::move(host);
    origin.port_ = port;
    return origin;
}

Origin Origin::opaque() {
    static std::atomic<std::uint64_t> next_id{1};
    Origin origin;
    origin.opaque_id_ = next_id.fetch_add(1, std::memory_order_relaxed);
    return origin;
}

std::string Origin::serialize() const {
    if (is_opaque()) {
        return "null";
    }
    std::string out = scheme_ + "://" + host_;
    if (port_) {
        out += ':';
        out += std::to_string(*port_);
    }
    return out;
}

bool operator==(const Origin& a, const Origin& b) noexcept {
    if (a.is_opaque() || b.is_opaque()) {
        return a.opaque_id_ == b.opaque_id_;
    }
    return a.scheme_ == b.scheme_ && a.host_ == b.host_ && a.port_ == b.port_;
}

}  // namespace kestrovia::base::url
