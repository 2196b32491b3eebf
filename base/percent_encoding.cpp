/*
 * Decodes percent escapes byte by byte and repairs or checks UTF-8; both UTF-8 functions walk the
 * input with `sequence_length`, which validates one sequence and reports how far an ill-formed one
 * got.
 */
#include "base/percent_encoding.hpp"

#include "base/url_detail.hpp"

namespace kestrovia::base::url {
namespace {


constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

// Length of the well-formed UTF-8 sequence at `at`, or 0 when it is not one.
// `maximal_subpart` gets the length of the longest prefix that could still
// have become one, which the Encoding Standard turns into a single U+FFFD.
std::size_t sequence_length(std::string_view bytes, std::size_t at,
                            std::size_t& maximal_subpart) noexcept {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    maximal_subpart = 1;
    if (lead < 0x80) {
        return 1;
    }
    std::size_t needed = 0;
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        // The narrowed second-byte ranges reject overlong forms after E0 and F0, surrogates after
        // ED, and values above U+10FFFF after F4.
        lower = lead == 0xE0 ? 0xA0 : 0x80;
        upper = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        lower = lead == 0xF0 ? 0x90 : 0x80;
        upper = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        // Bytes 80–C1 and F5–FF can never start a sequence, so each becomes its own replacement.
        return 0;
    }
    // For E2 82 41, the byte 82 fits, so maximal_subpart becomes 2; then 41 fails, and the caller
    // emits one replacement for E2 82 and resumes at 41.
    for (std::size_t seen = 1; seen <= needed; ++seen) {
        if (at + seen >= bytes.size()) {
            return 0;
        }
        const auto byte = static_cast<unsigned char>(bytes[at + seen]);
        if (byte < lower || byte > upper) {
            return 0;
        }
        lower = 0x80;
        upper = 0xBF;
        maximal_subpart = seen + 1;
    }
    return needed + 1;
}

}  // namespace

std::string percent_decode(std::string_view input) {
    std::string out;
    out.reserve(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        // A "%" in either of the last two positions cannot have two digits after it, so it is
        // copied as it is.
        if (input[i] == '%' && i + 2 < input.size()) {
            const int high = detail::hex_digit(input[i + 1]);
            const int low = detail::hex_digit(input[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                // Skipping both digits means decoded bytes are never read again: "%2541" becomes
                // "%41", not "A".
                i += 2;
                continue;
            }
        }
        out += input[i];
    }
    return out;
}

std::string utf8_decode_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t subpart = 0;
        const std::size_t length = sequence_length(bytes, i, subpart);
        if (length == 0) {
            out += replacement_character;
            // subpart is at least 1, so the loop always advances.
            i += subpart;
        } else {
            out.append(bytes.substr(i, length));
            i += length;
        }
    }
    return out;
}

namespace detail {

bool is_valid_utf8(std::string_view bytes) noexcept {
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t subpart = 0;
        const std::size_t length = sequence_length(bytes, i, subpart);
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

}  // namespace detail
}  // namespace kestrovia::base::url
