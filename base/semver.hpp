// Versions as Semantic Versioning 2.0.0 defines them.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace kestrovia::base::semver {

// The part of the version text in which a fault lies.
enum class Part : std::uint8_t { major, minor, patch, pre_release, build };

enum class ErrorKind : std::uint8_t {
    empty,                 // no text at all
    unexpected_end,        // the text stops where a number or identifier must follow
    unexpected_character,  // a character that does not belong where it stands
    leading_zero,          // a number with a leading zero ("01")
    overflow,              // major, minor or patch above 2^64 - 1
    empty_identifier,      // "1.0.0-a..b", "1.0.0+", "1.0.0-"
};

struct Error {
    ErrorKind kind;
    Part part;
    std::size_t offset;  // byte offset of the fault in the text
    char character;      // the offending character for unexpected_character, else '\0'

    friend bool operator==(const Error&, const Error&) = default;
};

// "unexpected character 'x' in minor version number at offset 2", etc.
std::string diagnostic(const Error& error);

struct Version {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    // Dot-separated identifiers, each non-empty; numeric ones have no
    // leading zero and may be longer than any machine number.
    std::vector<std::string> pre_release;
    std::vector<std::string> build;

    // "1.0.0", "1.0.0-rc.1+build.5".
    std::string to_string() const;

    // Precedence: build metadata is ignored, so 1.0.0+a == 1.0.0+b.
    friend std::weak_ordering operator<=>(const Version& a, const Version& b) noexcept;
    friend bool operator==(const Version& a, const Version& b) noexcept { return (a <=> b) == 0; }
};

Result<Version, Error> parse(std::string_view text);

}  // namespace kestrovia::base::semver
