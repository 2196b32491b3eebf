// URL parser: the input alone, or against a base. Input: the URL text, and
// optionally a NUL byte followed by the base's text.
#include <cstdint>

#include "base/url.hpp"
#include "fuzz/fuzz_check.hpp"

namespace {

using kestrovia::base::url::Url;
namespace url = kestrovia::base::url;

bool is_ascii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) > 0x7F) {
            return false;
        }
    }
    return true;
}

void require_same_parts(const Url& a, const Url& b) {
    FUZZ_REQUIRE(a.href() == b.href());
    FUZZ_REQUIRE(a.protocol() == b.protocol());
    FUZZ_REQUIRE(a.username() == b.username());
    FUZZ_REQUIRE(a.password() == b.password());
    FUZZ_REQUIRE(a.host() == b.host());
    FUZZ_REQUIRE(a.hostname() == b.hostname());
    FUZZ_REQUIRE(a.port() == b.port());
    FUZZ_REQUIRE(a.port_number() == b.port_number());
    FUZZ_REQUIRE(a.pathname() == b.pathname());
    FUZZ_REQUIRE(a.search() == b.search());
    FUZZ_REQUIRE(a.hash() == b.hash());
    FUZZ_REQUIRE(a.host_kind() == b.host_kind());
    FUZZ_REQUIRE(a.has_opaque_path() == b.has_opaque_path());
    FUZZ_REQUIRE(a.is_special() == b.is_special());
    FUZZ_REQUIRE(a.has_query() == b.has_query());
    FUZZ_REQUIRE(a.has_fragment() == b.has_fragment());
}

// What holds for every URL the parser returns, however it was reached.
void check_parsed(const Url& parsed) {
    // The serialisation is ASCII: everything else is percent-encoded or
    // turned into Punycode.
    FUZZ_REQUIRE(is_ascii(parsed.href()));
    FUZZ_REQUIRE(parsed.href().starts_with(parsed.protocol()));
    FUZZ_REQUIRE(parsed.protocol() == std::string(parsed.scheme()) + ":");

    // The href is absolute and parses to itself, part by part.
    const auto again = url::parse(parsed.href());
    FUZZ_REQUIRE(again.has_value());
    require_same_parts(parsed, *again);

    // A tuple origin's serialisation is a URL with that same origin.
    const url::Origin origin = parsed.origin();
    if (!origin.is_opaque()) {
        const auto origin_url = url::parse(origin.serialize());
        FUZZ_REQUIRE(origin_url.has_value());
        FUZZ_REQUIRE(origin_url->origin() == origin);
    } else {
        FUZZ_REQUIRE(origin.serialize() == "null");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [input, base_text] =
        kestrovia::fuzz::split_once(kestrovia::fuzz::as_text(data, size), '\0');
    if (base_text.empty()) {
        if (const auto parsed = url::parse(input)) {
            check_parsed(*parsed);
        }
        return 0;
    }
    const auto base = url::parse(base_text);
    if (!base) {
        return 0;
    }
    check_parsed(*base);
    if (const auto parsed = url::parse(input, &*base)) {
        check_parsed(*parsed);
    }
    return 0;
}
