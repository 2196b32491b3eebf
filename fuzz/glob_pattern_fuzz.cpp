// Grant patterns: a pattern on the first line, the text it is matched
// against after it.
#include <cstdint>
#include <string>
#include <vector>

#include "base/glob_pattern.hpp"
#include "fuzz/fuzz_check.hpp"

namespace {

// Matching by dynamic programming over (pattern, text) prefixes, written
// apart from the pattern's own matcher.
bool reference_matches(std::string_view pattern, std::string_view text) {
    std::vector<char> row(text.size() + 1, 0);
    row[0] = 1;
    for (const char p : pattern) {
        std::vector<char> next(text.size() + 1, 0);
        if (p == '*') {
            char reachable = 0;
            for (std::size_t j = 0; j <= text.size(); ++j) {
                reachable = static_cast<char>(reachable | row[j]);
                next[j] = reachable;
            }
        } else {
            for (std::size_t j = 1; j <= text.size(); ++j) {
                next[j] = static_cast<char>(row[j - 1] && text[j - 1] == p);
            }
        }
        row.swap(next);
    }
    return row[text.size()] != 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using kestrovia::base::GlobPattern;
    const auto [pattern_text, text] =
        kestrovia::fuzz::split_once(kestrovia::fuzz::as_text(data, size), '\n');
    const GlobPattern pattern = GlobPattern::compile(pattern_text);
    FUZZ_REQUIRE(pattern.matches(text) == reference_matches(pattern_text, text));

    // A pattern matches itself with every star left out.
    std::string literal;
    for (const char c : pattern_text) {
        if (c != '*') {
            literal += c;
        }
    }
    FUZZ_REQUIRE(pattern.matches(literal));
    // Compiling is a function of the text.
    FUZZ_REQUIRE(GlobPattern::compile(pattern_text) == pattern);
    return 0;
}
