// Host parsing: IPv6, IPv4, domains through UTS #46, opaque hosts.
#include <unicode/uidna.h>

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/percent_encoding.hpp"
#include "base/url_detail.hpp"

namespace kestrovia::base::url::detail {
namespace {

// One bit per set; a byte is in a set when its bit is on.
constexpr std::uint8_t bit(EncodeSet set) noexcept {
    return static_cast<std::uint8_t>(1u << static_cast<unsigned>(set));
}

constexpr std::array<std::uint8_t, 256> encode_set_table = [] {
    std::array<std::uint8_t, 256> table{};
    const auto add = [&table](std::string_view bytes, std::uint8_t bits) {
        for (char c : bytes) {
            table[static_cast<unsigned char>(c)] |= bits;
        }
    };
    const std::uint8_t all = bit(EncodeSet::c0_control) | bit(EncodeSet::fragment) |
                             bit(EncodeSet::query) | bit(EncodeSet::special_query) |
                             bit(EncodeSet::path) | bit(EncodeSet::userinfo);
    for (unsigned b = 0; b < 0x20; ++b) {
        table[b] = all;
    }
    for (unsigned b = 0x7F; b < 0x100; ++b) {
        table[b] = all;
    }
    const std::uint8_t query_and_up = bit(EncodeSet::query) | bit(EncodeSet::special_query) |
                                      bit(EncodeSet::path) | bit(EncodeSet::userinfo);
    const std::uint8_t path_and_up = bit(EncodeSet::path) | bit(EncodeSet::userinfo);
    add(" \"<>", bit(EncodeSet::fragment) | query_and_up);
    add("`", bit(EncodeSet::fragment) | path_and_up);
    add("#", query_and_up);
    add("'", bit(EncodeSet::special_query));
    add("?^{}", path_and_up);
    add("/:;=@[\\]|", bit(EncodeSet::userinfo));
    return table;
}();

// Forbidden host code points, all ASCII.
bool is_forbidden_host(unsigned char c) noexcept {
    switch (c) {
        case 0x00:
        case '\t':
        case '\n':
        case '\r':
        case ' ':
        case '#':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '@':
        case '[':
        case '\\':
        case ']':
        case '^':
        case '|':
            return true;
        default:
            return false;
    }
}

bool is_forbidden_domain(unsigned char c) noexcept {
    return is_forbidden_host(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

bool is_ascii_digit(char c) noexcept {
    return c >= '0' && c <= '9';
}


// ---- IPv6 ----------------------------------------------------------------

using Ipv6 = std::array<std::uint16_t, 8>;

Result<Ipv6, ParseError> parse_ipv6(std::string_view input) {
    Ipv6 address{};
    std::size_t piece_index = 0;
    std::optional<std::size_t> compress;
    std::size_t pointer = 0;
    const auto at = [&input](std::size_t i) -> int {
        return i < input.size() ? static_cast<unsigned char>(input[i]) : -1;
    };

    // A leading ":" must be the start of "::".
    if (at(pointer) == ':') {
        if (at(pointer + 1) != ':') {
            return fail(ParseError::ipv6_invalid_compression);
        }
        pointer += 2;
        ++piece_index;
        compress = piece_index;
    }
    while (at(pointer) != -1) {
        if (piece_index == 8) {
            return fail(ParseError::ipv6_too_many_pieces);
        }
        // "::" marks where the run of zero pieces goes.
        if (at(pointer) == ':') {
            if (compress) {
                return fail(ParseError::ipv6_multiple_compression);
            }
            ++pointer;
            ++piece_index;
            compress = piece_index;
            continue;
        }
        // Up to four hex digits make a piece.
        unsigned value = 0;
        std::size_t length = 0;
        while (length < 4 && at(pointer) != -1 && hex_digit(input[pointer]) >= 0) {
            value = value * 16 + static_cast<unsigned>(hex_digit(input[pointer]));
            ++pointer;
            ++length;
        }
        // A "." means the digits began an embedded IPv4 address.
        if (at(pointer) == '.') {
            if (length == 0) {
                return fail(ParseError::ipv4_in_ipv6_invalid_code_point);
            }
            pointer -= length;
            if (piece_index > 6) {
                return fail(ParseError::ipv4_in_ipv6_too_many_pieces);
            }
            int numbers_seen = 0;
            while (at(pointer) != -1) {
                std::optional<unsigned> ipv4_piece;
                if (numbers_seen > 0) {
                    if (at(pointer) == '.' && numbers_seen < 4) {
                        ++pointer;
                    } else {
                        return fail(ParseError::ipv4_in_ipv6_invalid_code_point);
                    }
                }
                if (at(pointer) == -1 || !is_ascii_digit(input[pointer])) {
                    return fail(ParseError::ipv4_in_ipv6_invalid_code_point);
                }
                while (at(pointer) != -1 && is_ascii_digit(input[pointer])) {
                    const auto number = static_cast<unsigned>(input[pointer] - '0');
                    if (!ipv4_piece) {
                        ipv4_piece = number;
                    } else if (*ipv4_piece == 0) {
                        return fail(ParseError::ipv4_in_ipv6_invalid_code_point);
                    } else {
                        ipv4_piece = *ipv4_piece * 10 + number;
                    }
                    if (*ipv4_piece > 255) {
                        return fail(ParseError::ipv4_in_ipv6_out_of_range_part);
                    }
                    ++pointer;
                }
                address[piece_index] =
                    static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) {
                    ++piece_index;
                }
            }
            if (numbers_seen != 4) {
                return fail(ParseError::ipv4_in_ipv6_too_few_parts);
            }
            break;
        }
        // A ":" ends the piece and must be followed by another.
        if (at(pointer) == ':') {
            ++pointer;
            if (at(pointer) == -1) {
                return fail(ParseError::ipv6_invalid_code_point);
            }
        } else if (at(pointer) != -1) {
            return fail(ParseError::ipv6_invalid_code_point);
        }
        address[piece_index] = static_cast<std::uint16_t>(value);
        ++piece_index;
    }
    // Move the pieces after "::" to the end; zeros fill the gap.
    if (compress) {
        std::size_t swaps = piece_index - *compress;
        piece_index = 7;
        while (piece_index != 0 && swaps > 0) {
            std::swap(address[piece_index], address[*compress + swaps - 1]);
            --piece_index;
            --swaps;
        }
    } else if (piece_index != 8) {
        return fail(ParseError::ipv6_too_few_pieces);
    }
    return address;
}

std::string serialize_ipv6(const Ipv6& address) {
    // The first longest run of two or more zero pieces becomes "::".
    std::optional<std::size_t> compress;
    std::size_t best = 1;
    for (std::size_t i = 0; i < 8;) {
        std::size_t j = i;
        while (j < 8 && address[j] == 0) {
            ++j;
        }
        if (j - i > best) {
            best = j - i;
            compress = i;
        }
        i = j == i ? i + 1 : j;
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "[";
    bool ignore0 = false;
    for (std::size_t i = 0; i < 8; ++i) {
        if (ignore0 && address[i] == 0) {
            continue;
        }
        ignore0 = false;
        if (compress == i) {
            out += i == 0 ? "::" : ":";
            ignore0 = true;
            continue;
        }
        bool leading = true;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned digit = (address[i] >> shift) & 0xF;
            if (leading && digit == 0 && shift != 0) {
                continue;
            }
            leading = false;
            out += hex[digit];
        }
        if (i != 7) {
            out += ':';
        }
    }
    out += ']';
    return out;
}

// ---- IPv4 ----------------------------------------------------------------

// Numbers this large are out of range for any part; parts saturate here so
// that long digit runs cost only their length.
constexpr std::uint64_t ipv4_saturated = std::uint64_t{1} << 40;

// The IPv4 number parser: decimal, "0x" hex or "0" octal; absent on failure.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
    if (input.empty()) {
        return std::nullopt;
    }
    unsigned radix = 10;
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        input.remove_prefix(2);
        radix = 16;
    } else if (input.size() >= 2 && input[0] == '0') {
        input.remove_prefix(1);
        radix = 8;
    }
    std::uint64_t value = 0;
    for (char c : input) {
        const int digit = hex_digit(c);
        if (digit < 0 || static_cast<unsigned>(digit) >= radix) {
            return std::nullopt;
        }
        value = value * radix + static_cast<unsigned>(digit);
        if (value > ipv4_saturated) {
            value = ipv4_saturated;
        }
    }
    return value;
}

// Whether the last dotted part (ignoring one trailing dot) is a number, which
// makes the whole host an IPv4 address or a failure.
bool ends_in_a_number(std::string_view input) {
    if (!input.empty() && input.back() == '.') {
        if (input.size() == 1) {
            return false;
        }
        input.remove_suffix(1);
    }
    const std::size_t dot = input.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? input : input.substr(dot + 1);
    if (last.empty()) {
        return false;
    }
    bool digits = true;
    for (char c : last) {
        digits = digits && is_ascii_digit(c);
    }
    return digits || parse_ipv4_number(last).has_value();
}

Result<std::uint32_t, ParseError> parse_ipv4(std::string_view input) {
    std::array<std::uint64_t, 4> numbers{};
    std::size_t count = 0;
    // A trailing dot is allowed (and ignored) unless it is all there is.
    if (input.size() > 1 && input.back() == '.') {
        input.remove_suffix(1);
    }
    std::size_t parts = 1;
    for (char c : input) {
        parts += c == '.' ? 1 : 0;
    }
    if (parts > 4) {
        return fail(ParseError::ipv4_too_many_parts);
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = input.find('.', start);
        const std::string_view part = input.substr(start, dot - start);
        const auto number = parse_ipv4_number(part);
        if (!number) {
            return fail(ParseError::ipv4_non_numeric_part);
        }
        numbers[count++] = *number;
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    // Every part but the last is one byte; the last fills the bytes left.
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (numbers[i] > 255) {
            return fail(ParseError::ipv4_out_of_range_part);
        }
    }
    if (numbers[count - 1] >= (std::uint64_t{1} << (8 * (5 - count)))) {
        return fail(ParseError::ipv4_out_of_range_part);
    }
    std::uint64_t ipv4 = numbers[count - 1];
    for (std::size_t i = 0; i + 1 < count; ++i) {
        ipv4 += numbers[i] << (8 * (3 - i));
    }
    return static_cast<std::uint32_t>(ipv4);
}

std::string serialize_ipv4(std::uint32_t address) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((address >> shift) & 0xFF);
        if (shift != 0) {
            out += '.';
        }
    }
    return out;
}

// ---- domains -------------------------------------------------------------

struct IdnaCloser {
    void operator()(UIDNA* idna) const noexcept { uidna_close(idna); }
};

// UTS #46 with the URL Standard's options: CheckBidi, CheckJoiners,
// nontransitional, no STD3 rules. ICU's instance is immutable and safe to
// share between threads.
const UIDNA* idna() {
    static const std::unique_ptr<UIDNA, IdnaCloser> instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        UIDNA* made = uidna_openUTS46(
            UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &status);
        return std::unique_ptr<UIDNA, IdnaCloser>(U_SUCCESS(status) ? made : nullptr);
    }();
    return instance.get();
}

// Errors that ICU reports for checks the URL Standard turns off
// (CheckHyphens and VerifyDnsLength).
constexpr std::uint32_t ignored_idna_errors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

Result<std::string, ParseError> domain_to_ascii(std::string_view domain) {
    // An ASCII domain is only lowercased. For labels other than Punycode that
    // is what UTS #46 gives too; Punycode labels ("xn--", "xn--pokxncvks")
    // are kept as written where ICU would reject them as invalid, as the
    // Web Platform Tests expect.
    bool ascii = true;
    std::string lower(domain);
    for (char& c : lower) {
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    if (ascii) {
        return lower;
    }
    const UIDNA* converter = idna();
    if (converter == nullptr || domain.size() > std::numeric_limits<std::int32_t>::max() / 4) {
        return fail(ParseError::domain_to_ascii);
    }
    std::string out(domain.size() * 4 + 16, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        const std::int32_t length = uidna_nameToASCII_UTF8(
            converter, domain.data(), static_cast<std::int32_t>(domain.size()), out.data(),
            static_cast<std::int32_t>(out.size()), &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
            out.assign(static_cast<std::size_t>(length), '\0');
            continue;
        }
        if (U_FAILURE(status) || (info.errors & ~ignored_idna_errors) != 0) {
            return fail(ParseError::domain_to_ascii);
        }
        out.resize(static_cast<std::size_t>(length));
        return out;
    }
    return fail(ParseError::domain_to_ascii);
}

Result<Host, ParseError> parse_opaque_host(std::string_view input) {
    for (char c : input) {
        if (is_forbidden_host(static_cast<unsigned char>(c))) {
            return fail(ParseError::host_invalid_code_point);
        }
    }
    Host host{input.empty() ? HostKind::empty : HostKind::opaque, {}};
    host.text.reserve(input.size());
    for (char c : input) {
        percent_encode_append(host.text, c, EncodeSet::c0_control);
    }
    return host;
}

}  // namespace

bool in_encode_set(unsigned char byte, EncodeSet set) noexcept {
    return (encode_set_table[byte] & bit(set)) != 0;
}

Result<Host, ParseError> parse_host(std::string_view input, bool is_opaque) {
    // "[" starts an IPv6 address, which must end with "]".
    if (!input.empty() && input.front() == '[') {
        if (input.size() < 2 || input.back() != ']') {
            return fail(ParseError::ipv6_unclosed);
        }
        auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) {
            return fail(address.error());
        }
        return Host{HostKind::ipv6, serialize_ipv6(*address)};
    }
    // Non-special schemes take the host as it stands.
    if (is_opaque) {
        return parse_opaque_host(input);
    }
    // Percent-decode, read as UTF-8 (bad bytes become U+FFFD), then UTS #46.
    const std::string domain = utf8_decode_lossy(percent_decode(input));
    auto ascii_domain = domain_to_ascii(domain);
    if (!ascii_domain) {
        return fail(ascii_domain.error());
    }
    if (ascii_domain->empty()) {
        return fail(ParseError::domain_to_ascii);
    }
    for (char c : *ascii_domain) {
        if (is_forbidden_domain(static_cast<unsigned char>(c))) {
            return fail(ParseError::domain_invalid_code_point);
        }
    }
    // A domain whose last label is a number is an IPv4 address or nothing.
    if (ends_in_a_number(*ascii_domain)) {
        auto address = parse_ipv4(*ascii_domain);
        if (!address) {
            return fail(address.error());
        }
        return Host{HostKind::ipv4, serialize_ipv4(*address)};
    }
    return Host{HostKind::domain, std::move(ascii_domain).value()};
}

}  // namespace kestrovia::base::url::detail
