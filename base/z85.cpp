#include "base/z85.hpp"

#include "base/fatal.hpp"

namespace kestrovia::base {

std::string z85_encode(std::span<const std::uint8_t> bytes) {
    if (bytes.size() % 4 != 0) {
        fatal("z85 input of " + std::to_string(bytes.size()) +
              " bytes is not a multiple of 4 bytes long");
    }
    std::string text(bytes.size() / 4 * 5, '\0');
    auto out = text.begin();
    for (std::size_t group = 0; group < bytes.size(); group += 4) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            value = value << 8 | bytes[group + i];
        }
        // Fill the five digits from the least significant end.
        for (std::size_t digit = 5; digit-- > 0;) {
            out[static_cast<std::ptrdiff_t>(digit)] = z85_alphabet[value % 85];
            value /= 85;
        }
        out += 5;
    }
    return text;
}

}  // namespace kestrovia::base
