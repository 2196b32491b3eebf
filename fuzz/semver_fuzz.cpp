// SemVer parser and precedence. Input: up to three versions, one a line.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/semver.hpp"
#include "fuzz/fuzz_check.hpp"

namespace semver = kestrovia::base::semver;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest = kestrovia::fuzz::as_text(data, size);
    // Slots stay empty for lines that fail to parse.
    std::array<std::optional<semver::Version>, 3> versions;
    std::size_t count = 0;
    for (auto& slot : versions) {
        // Once the input runs out, split_once returns empty text, so the remaining slots parse an
        // empty line.
        auto [line, after] = kestrovia::fuzz::split_once(rest, '\n');
        rest = after;
        auto parsed = semver::parse(line);
        if (!parsed) {
            // A fault is reported inside the text.
            FUZZ_REQUIRE(parsed.error().offset <= line.size());
            FUZZ_REQUIRE(!semver::diagnostic(parsed.error()).empty());
            continue;
        }
        // Parsing keeps the text exactly: no normalisation.
        FUZZ_REQUIRE(parsed->to_string() == line);
        const auto again = semver::parse(parsed->to_string());
        FUZZ_REQUIRE(again.has_value());
        FUZZ_REQUIRE(again->pre_release == parsed->pre_release);
        FUZZ_REQUIRE(again->build == parsed->build);
        // Reparsing must give the same precedence as the first parse.
        FUZZ_REQUIRE((*again <=> *parsed) == 0);
        slot = std::move(parsed).value();
        ++count;
    }
    // With no parsed version there is nothing to compare.
    if (count == 0) {
        return 0;
    }
    for (const auto& a : versions) {
        if (!a) {
            continue;
        }
        // Reflexive: each version equals itself.
        FUZZ_REQUIRE((*a <=> *a) == 0);
        for (const auto& b : versions) {
            if (!b) {
                continue;
            }
            // Antisymmetric.
            const auto ab = *a <=> *b;
            const auto ba = *b <=> *a;
            FUZZ_REQUIRE((ab < 0) == (ba > 0));
            FUZZ_REQUIRE((ab == 0) == (ba == 0));
            FUZZ_REQUIRE((ab == 0) == (*a == *b));
            // Equal precedence is equal text but for the build metadata.
            FUZZ_REQUIRE((ab == 0) == (a->major == b->major && a->minor == b->minor &&
                                       a->patch == b->patch && a->pre_release == b->pre_release));
            for (const auto& c : versions) {
                if (!c) {
                    continue;
                }
                // Transitive.
                if (ab <= 0 && (*b <=> *c) <= 0) {
                    FUZZ_REQUIRE((*a <=> *c) <= 0);
                }
                if (ab < 0 && (*b <=> *c) < 0) {
                    FUZZ_REQUIRE((*a <=> *c) < 0);
                }
            }
        }
    }
    return 0;
}
