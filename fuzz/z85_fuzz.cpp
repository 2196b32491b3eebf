// Z85 encoding: every byte string whose length is a multiple of four.
#include <cstdint>
#include <string>
#include <vector>

#include "base/z85.hpp"
#include "fuzz/fuzz_check.hpp"
#include "tests/base/z85_reference.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size - size % 4);
    const std::string text = kestrovia::base::z85_encode(bytes);
    FUZZ_REQUIRE(text.size() == bytes.size() / 4 * 5);
    // Safe to put inside a quoted string or a header value as it is.
    FUZZ_REQUIRE(text.find_first_of("\"'\\\r\n") == std::string::npos);
    const auto decoded = kestrovia::test::z85_decode(text);
    FUZZ_REQUIRE(decoded.has_value());
    FUZZ_REQUIRE(std::equal(decoded->begin(), decoded->end(), bytes.begin(), bytes.end()));
    return 0;
}
