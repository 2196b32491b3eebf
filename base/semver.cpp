/*
 * Parses semantic-version strings in one pass that moves a single offset through the text and
 * stops at the first error, recording its kind, the part being parsed, the offset and the
 * offending character. Versions print back through `to_string` and are ordered by `operator<=>`,
 * which compares the three numbers and then the pre-release identifiers; build metadata plays no
 * part in ordering. `diagnostic` turns an Error into a one-line message that names the part and
 * the offset.
 */
#include "base/semver.hpp"

#include <algorithm>
#include <limits>
#include <optional>

namespace kestrovia::base::semver {
namespace {

bool is_digit(char c) noexcept {
    return c >= '0' && c <= '9';
}

bool is_identifier_char(char c) noexcept {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool is_numeric(std::string_view identifier) noexcept {
    for (char c : identifier) {
        if (!is_digit(c)) {
            return false;
        }
    }
    return true;
}

std::string_view part_name(Part part) noexcept {
    switch (part) {
        case Part::major:
            return "major version number";
        case Part::minor:
            return "minor version number";
        case Part::patch:
            return "patch version number";
        case Part::pre_release:
            return "pre-release identifier";
        case Part::build:
            return "build metadata";
    }
    // Reached only for a Part value outside the named ones.
    return "version";
}

// Printable ASCII is shown in quotes and any other byte as a hex escape, so 0x09 prints as '\x09'.
std::string quoted(char c) {
    if (c >= 0x20 && c < 0x7f) {
        return std::string{'\'', c, '\''};
    }
    static constexpr char hex[] = "0123456789abcdef";
    const auto byte = static_cast<unsigned char>(c);
    return std::string{'\'', '\\', 'x', hex[byte >> 4], hex[byte & 0xf], '\''};
}

class Parser {
  public:
    explicit Parser(std::string_view text) : text_(text) {}

    Result<Version, Error> run() {
        if (text_.empty()) {
            // An empty string gets its own kind, rather than an unexpected end in the major
            // number.
            return fail(Error{ErrorKind::empty, Part::major, 0, '\0'});
        }
        Version version;
        if (auto e = number(Part::major, version.major, true)) {
            return fail(*e);
        }
        if (auto e = number(Part::minor, version.minor, true)) {
            return fail(*e);
        }
        if (auto e = number(Part::patch, version.patch, false)) {
            return fail(*e);
        }
        // Tracks the last part entered, so trailing junk is blamed on it: "1.2.3-a_b" ends the
        // pre-release at "_" and fails as an unexpected character in the pre-release at offset 7.
        Part last = Part::patch;
        if (!at_end() && text_[pos_] == '-') {
            ++pos_;
            last = Part::pre_release;
            if (auto e = identifiers(last, version.pre_release)) {
                return fail(*e);
            }
        }
        if (!at_end() && text_[pos_] == '+') {
            ++pos_;
            last = Part::build;
            if (auto e = identifiers(last, version.build)) {
                return fail(*e);
            }
        }
        if (!at_end()) {
            // Only "-" or "+" may follow the patch number, and only "+" a pre-release.
            return fail(unexpected(last));
        }
        return version;
    }

  private:
    bool at_end() const noexcept { return pos_ == text_.size(); }

    Error unexpected(Part part) const noexcept {
        if (at_end()) {
            return Error{ErrorKind::unexpected_end, part, pos_, '\0'};
        }
        return Error{ErrorKind::unexpected_character, part, pos_, text_[pos_]};
    }

    // A number without leading zero, then "." when `dot_follows`.
    std::optional<Error> number(Part part, std::uint64_t& out, bool dot_follows) {
        const std::size_t start = pos_;
        if (at_end() || !is_digit(text_[pos_])) {
            return unexpected(part);
        }
        // "0" alone is allowed; "01" fails with leading_zero at the number's start, before any
        // digit is read.
        if (text_[pos_] == '0' && pos_ + 1 < text_.size() && is_digit(text_[pos_ + 1])) {
            return Error{ErrorKind::leading_zero, part, start, '\0'};
        }
        std::uint64_t value = 0;
        constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
        while (!at_end() && is_digit(text_[pos_])) {
            const auto digit = static_cast<std::uint64_t>(text_[pos_] - '0');
            // The test runs before multiplying: with value 1844674407370955161, a digit 5 still
            // fits (giving the maximum), while 6 fails.
            if (value > (max - digit) / 10) {
                return Error{ErrorKind::overflow, part, start, '\0'};
            }
            value = value * 10 + digit;
            ++pos_;
        }
        out = value;
        if (dot_follows) {
            if (at_end() || text_[pos_] != '.') {
                return unexpected(part);
            }
            ++pos_;
        }
        return std::nullopt;
    }

    // Dot-separated identifiers up to the end or, in a pre-release, up to "+".
    std::optional<Error> identifiers(Part part, std::vector<std::string>& out) {
        for (;;) {
            const std::size_t start = pos_;
            while (!at_end() && is_identifier_char(text_[pos_])) {
                ++pos_;
            }
            const std::string_view identifier = text_.substr(start, pos_ - start);
            if (identifier.empty()) {
                // An empty segment before ".", the end, or (in a pre-release) "+" is
                // empty_identifier, as in "1.2.3-" or "1.2.3-a..b"; any other byte there is
                // unexpected.
                if (at_end() || text_[pos_] == '.' ||
                    (part == Part::pre_release && text_[pos_] == '+')) {
                    return Error{ErrorKind::empty_identifier, part, start, '\0'};
                }
                return unexpected(part);
            }
            // Only pre-release identifiers reject leading zeros; build metadata such as "+001" is
            // kept.
            if (part == Part::pre_release && identifier.size() > 1 && identifier[0] == '0' &&
                is_numeric(identifier)) {
                return Error{ErrorKind::leading_zero, part, start, '\0'};
            }
            out.emplace_back(identifier);
            // Any other byte ends this part; run() then decides whether it is an allowed "+" or an
            // error.
            if (at_end() || text_[pos_] != '.') {
                return std::nullopt;
            }
            ++pos_;
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

// Numeric identifiers rank below alphanumeric ones; numbers of any length
// compare by value, which without leading zeros is length, then digits.
std::weak_ordering compare_identifiers(std::string_view a, std::string_view b) noexcept {
    const bool a_numeric = is_numeric(a);
    const bool b_numeric = is_numeric(b);
    if (a_numeric != b_numeric) {
        // "1" ranks below "alpha", whatever the digits.
        return a_numeric ? std::weak_ordering::less : std::weak_ordering::greater;
    }
    // Without leading zeros a longer number is larger: "9" < "10" by size, and equal sizes fall
    // through to byte order.
    if (a_numeric && a.size() != b.size()) {
        return a.size() <=> b.size();
    }
    // Alphanumeric identifiers compare byte by byte, so "Beta" < "alpha" because uppercase ASCII
    // comes first.
    const int c = a.compare(b);
    return c < 0 ? std::weak_ordering::less
                 : (c > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent);
}

void append_identifiers(std::string& out, char lead, const std::vector<std::string>& ids) {
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // The first identifier takes the part's lead character and the rest take a dot: {"alpha",
        // "1"} with '-' appends "-alpha.1".
        out += i == 0 ? lead : '.';
        out += ids[i];
    }
}

}  // namespace

std::string diagnostic(const Error& error) {
    const std::string where = " at offset " + std::to_string(error.offset);
    const std::string part(part_name(error.part));
    switch (error.kind) {
        case ErrorKind::empty:
            return "empty string, expected a semantic version";
        case ErrorKind::unexpected_end:
            return "unexpected end of input while parsing " + part;
        case ErrorKind::unexpected_character:
            return "unexpected character " + quoted(error.character) + " while parsing " + part +
                   where;
        case ErrorKind::leading_zero:
            return "invalid leading zero in " + part + where;
        case ErrorKind::overflow:
            return "value of " + part + " exceeds " +
                   std::to_string(std::numeric_limits<std::uint64_t>::max()) + where;
        case ErrorKind::empty_identifier:
            return "empty identifier segment in " + part + where;
    }
    return "invalid semantic version";
}

std::string Version::to_string() const {
    std::string out =
        std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(patch);
    append_identifiers(out, '-', pre_release);
    // Build metadata is printed back, even though ordering ignores it.
    append_identifiers(out, '+', build);
    return out;
}

std::weak_ordering operator<=>(const Version& a, const Version& b) noexcept {
    if (auto c = a.major <=> b.major; c != 0) {
        return c;
    }
    if (auto c = a.minor <=> b.minor; c != 0) {
        return c;
    }
    if (auto c = a.patch <=> b.patch; c != 0) {
        return c;
    }
    // A pre-release ranks below the release itself.
    if (a.pre_release.empty() != b.pre_release.empty()) {
        return a.pre_release.empty() ? std::weak_ordering::greater : std::weak_ordering::less;
    }
    const std::size_t common = std::min(a.pre_release.size(), b.pre_release.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (auto c = compare_identifiers(a.pre_release[i], b.pre_release[i]); c != 0) {
            return c;
        }
    }
    // When one list is a prefix of the other, the longer ranks higher: 1.0.0-alpha <
    // 1.0.0-alpha.1.
    return a.pre_release.size() <=> b.pre_release.size();
}

// A fresh Parser for each call, so its offset always starts at 0.
Result<Version, Error> parse(std::string_view text) {
    return Parser(text).run();
}

}  // namespace kestrovia::base::semver
