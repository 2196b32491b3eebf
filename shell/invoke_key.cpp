/*
 * Makes the shell's invoke key by turning 16 random bytes into Z85 text, and checks a page's
 * candidate against it in time that depends only on the length.
 */
#include "shell/invoke_key.hpp"

#include "base/random.hpp"
#include "base/z85.hpp"

namespace kestrovia::shell {

InvokeKey make_invoke_key() {
    std::array<std::uint8_t, 16> bytes{};
    base::fill_random(bytes);
    InvokeKey key = invoke_key_from_bytes(bytes);
    // Wipes the raw bytes once the text exists, so this copy does not outlive the call.
    bytes.fill(0);
    return key;
}

InvokeKey invoke_key_from_bytes(const std::array<std::uint8_t, 16>& bytes) {
    return InvokeKey{base::z85_encode(bytes)};
}

bool invoke_key_matches(const InvokeKey& key, std::string_view candidate) {
    // A length mismatch returns at once, so only the length shows in the timing.
    if (candidate.size() != key.text.size()) {
        return false;
    }
    unsigned char difference = 0;
    for (std::size_t i = 0; i < candidate.size(); ++i) {
        difference |= static_cast<unsigned char>(key.text[i] ^ candidate[i]);
    }
    return difference == 0;
}

}  // namespace kestrovia::shell
