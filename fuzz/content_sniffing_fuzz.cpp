// Content sniffing over any bytes.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.hpp"
#include "shell/content_sniffing.hpp"

namespace {

// The sniffer may look at no more than this many leading bytes; the checks below hold it to that.
constexpr std::size_t resource_header_size = 1445;

// Every answer from the sniffer must be one of these types.
constexpr std::array<std::string_view, 23> known_types = {
    "text/html",
    "text/xml",
    "application/pdf",
    "application/postscript",
    "text/plain",
    "image/x-icon",
    "image/bmp",
    "image/gif",
    "image/webp",
    "image/png",
    "image/jpeg",
    "audio/aiff",
    "audio/mpeg",
    "application/ogg",
    "audio/midi",
    "video/avi",
    "audio/wave",
    "video/mp4",
    "video/webm",
    "application/x-gzip",
    "application/zip",
    "application/x-rar-compressed",
    "application/octet-stream",
};

bool starts_with_byte_order_mark(std::string_view text) {
    return text.starts_with("\xFE\xFF") || text.starts_with("\xFF\xFE") ||
           text.starts_with("\xEF\xBB\xBF");
}

// Control bytes except tab, line feed, form feed, carriage return and escape (0x09, 0x0A, 0x0C,
// 0x0D, 0x1B).
bool is_binary_data_byte(std::uint8_t byte) {
    return byte <= 0x08 || byte == 0x0B || (byte >= 0x0E && byte <= 0x1A) ||
           (byte >= 0x1C && byte <= 0x1F);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using kestrovia::shell::sniff_content_type;
    const std::span<const std::uint8_t> bytes(data, size);
    const std::string_view type = sniff_content_type(bytes);
    FUZZ_REQUIRE(std::find(known_types.begin(), known_types.end(), type) != known_types.end());

    // Only the resource header decides.
    const auto header = bytes.first(std::min(size, resource_header_size));
    // Cutting the input down to the header must not change the answer.
    FUZZ_REQUIRE(sniff_content_type(header) == type);
    if (size >= resource_header_size) {
        std::vector<std::uint8_t> longer(header.begin(), header.end());
        // Bytes past the header, a binary one among them, must not change the answer either.
        longer.insert(longer.end(), {0x00, 0x1B, 0xFF});
        FUZZ_REQUIRE(sniff_content_type(longer) == type);
    }

    // Text is told from binary by the header's bytes.
    const bool binary = std::any_of(header.begin(), header.end(), is_binary_data_byte);
    // Binary bytes with a text/plain answer are allowed only behind a byte-order mark.
    if (type == "text/plain" && binary) {
        FUZZ_REQUIRE(starts_with_byte_order_mark(kestrovia::fuzz::as_text(data, size)));
    }
    // Octet-stream is given only when the header holds a binary byte.
    if (type == "application/octet-stream") {
        FUZZ_REQUIRE(binary);
    }
    return 0;
}
