/*
 * Picks a MIME type for a byte buffer by running ordered tests on its first bytes: the
 * table-driven leading patterns, then structural checks for MP4, WebM and MP3 frames, then archive
 * signatures, and last a scan for binary control bytes. The first test that succeeds decides.
 * Pattern rows go through matches, which handles masks, case folding, leading whitespace and tag
 * terminators.
 */
#include "shell/content_sniffing.hpp"

#include <algorithm>
#include <cstddef>

namespace kestrovia::shell {
namespace {

using namespace std::string_view_literals;
using Bytes = std::span<const std::uint8_t>;

// The standard's resource-header length; sniff_content_type never looks past it.
constexpr std::size_t resource_header_size = 1445;

// One row of the standard's byte-pattern tables.
struct Pattern {
    // Letters are written uppercase; with ignore_case only A to Z in the pattern get the 0xDF
    // mask, which folds a lowercase input byte onto them.
    std::string_view bytes;
    // One mask byte per pattern byte; empty means 0xFF throughout, except
    // 0xDF under the pattern's letters when `ignore_case` is set.
    std::string_view mask;
    std::string_view type;
    bool ignore_case = false;
    bool skip_whitespace = false;  // leading whitespace bytes are ignored
    bool tag_terminated = false;   // a tag-terminating byte must follow
};

// HTML rows fold case, skip leading whitespace and need a space or '>' after the tag, so <BR
// matches "<br>" but not "<bring".
constexpr Pattern html(std::string_view tag) {
    return {tag, {}, "text/html", true, true, true};
}
constexpr Pattern exact(std::string_view bytes, std::string_view type) {
    return {bytes, {}, type};
}
constexpr Pattern masked(std::string_view bytes, std::string_view mask, std::string_view type) {
    return {bytes, mask, type};
}

// Twelve mask bytes with zeroes over bytes 4 to 7, the chunk size, so any size passes; the WEBP
// row carries its own 14-byte mask.
constexpr std::string_view riff_mask = "\xFF\xFF\xFF\xFF\0\0\0\0\xFF\xFF\xFF\xFF"sv;

// In the standard's order: the scriptable types, then the unknown-only rows,
// the image types and the fixed audio and video patterns.
constexpr Pattern leading_patterns[] = {
    html("<!DOCTYPE HTML"),
    html("<HTML"),
    html("<HEAD"),
    html("<SCRIPT"),
    html("<IFRAME"),
    html("<H1"),
    html("<DIV"),
    html("<FONT"),
    html("<TABLE"),
    html("<A"),
    html("<STYLE"),
    html("<TITLE"),
    html("<B"),
    html("<BODY"),
    html("<BR"),
    html("<P"),
    html("<!--"),
    {"<?xml", {}, "text/xml", false, true, false},
    exact("%PDF-", "application/pdf"),
    exact("%!PS-Adobe-", "application/postscript"),
    masked("\xFE\xFF\0\0"sv, "\xFF\xFF\0\0"sv, "text/plain"),
    masked("\xFF\xFE\0\0"sv, "\xFF\xFF\0\0"sv, "text/plain"),
    masked("\xEF\xBB\xBF\0"sv, "\xFF\xFF\xFF\0"sv, "text/plain"),
    exact("\0\0\x01\0"sv, "image/x-icon"),
    exact("\0\0\x02\0"sv, "image/x-icon"),
    exact("BM", "image/bmp"),
    exact("GIF87a", "image/gif"),
    exact("GIF89a", "image/gif"),
    masked("RIFF\0\0\0\0WEBPVP"sv, "\xFF\xFF\xFF\xFF\0\0\0\0\xFF\xFF\xFF\xFF\xFF\xFF"sv,
           "image/webp"),
    exact("\x89PNG\r\n\x1A\n", "image/png"),
    exact("\xFF\xD8\xFF", "image/jpeg"),
    masked("FORM\0\0\0\0AIFF"sv, riff_mask, "audio/aiff"),
    exact("ID3", "audio/mpeg"),
    exact("OggS\0"sv, "application/ogg"),
    exact("MThd\0\0\0\x06"sv, "audio/midi"),
    masked("RIFF\0\0\0\0AVI "sv, riff_mask, "video/avi"),
    masked("RIFF\0\0\0\0WAVE"sv, riff_mask, "audio/wave"),
};

// Tried only after every leading pattern and the MP4, WebM and MP3 checks have failed.
constexpr Pattern archive_patterns[] = {
    exact("\x1F\x8B\x08", "application/x-gzip"),
    exact("PK\x03\x04", "application/zip"),
    exact("Rar \x1A\x07\0"sv, "application/x-rar-compressed"),
};

bool is_whitespace_byte(std::uint8_t byte) {
    return byte == 0x09 || byte == 0x0A || byte == 0x0C || byte == 0x0D || byte == 0x20;
}

// Control bytes other than tab, line feed, form feed, carriage return and escape (0x1B); one of
// these anywhere in the header gives application/octet-stream.
bool is_binary_data_byte(std::uint8_t byte) {
    return byte <= 0x08 || byte == 0x0B || (byte >= 0x0E && byte <= 0x1A) ||
           (byte >= 0x1C && byte <= 0x1F);
}

bool matches(const Pattern& pattern, Bytes input) {
    // The terminator byte counts toward the needed length; this first check rejects short input
    // before whitespace is skipped, and the second check repeats it for what is left after the
    // skip.
    const std::size_t length = pattern.bytes.size() + (pattern.tag_terminated ? 1 : 0);
    if (input.size() < length) {
        return false;
    }
    std::size_t s = 0;
    if (pattern.skip_whitespace) {
        while (s < input.size() && is_whitespace_byte(input[s])) {
            ++s;
        }
    }
    if (input.size() - s < length) {
        return false;
    }
    // Worked case: html("<P") on "  <p>" needs 3 bytes, skips 2 spaces to s=2, matches '<'
    // exactly, folds 'p' (0x70 & 0xDF = 0x50, 'P') and then sees '>' at s=4.
    for (std::size_t p = 0; p < pattern.bytes.size(); ++p, ++s) {
        const auto want = static_cast<std::uint8_t>(pattern.bytes[p]);
        std::uint8_t mask = 0xFF;
        // A zero mask byte accepts any input byte, since the pattern holds 0 at those places.
        if (!pattern.mask.empty()) {
            mask = static_cast<std::uint8_t>(pattern.mask[p]);
        } else if (pattern.ignore_case && want >= 'A' && want <= 'Z') {
            mask = 0xDF;
        }
        if ((input[s] & mask) != want) {
            return false;
        }
    }
    // s now indexes the byte after the pattern, in range because of the length check above.
    return !pattern.tag_terminated || input[s] == 0x20 || input[s] == 0x3E;
}

// Tests at <= size first, so the subtraction cannot wrap when at is past the end.
bool bytes_at(Bytes input, std::size_t at, std::string_view expected) {
    return at <= input.size() && input.size() - at >= expected.size() &&
           std::equal(expected.begin(), expected.end(), input.begin() + at,
                      [](char e, std::uint8_t b) { return static_cast<std::uint8_t>(e) == b; });
}

// "ftyp" box whose major or a compatible brand starts with "mp4".
bool is_mp4(Bytes input) {
    if (input.size() < 12) {
        return false;
    }
    // The box size is the big-endian 32-bit value in bytes 0 to 3, and the whole box must lie
    // within the header.
    const std::uint32_t box_size = std::uint32_t{input[0]} << 24 | std::uint32_t{input[1]} << 16 |
                                   std::uint32_t{input[2]} << 8 | std::uint32_t{input[3]};
    if (input.size() < box_size || box_size % 4 != 0) {
        return false;
    }
    if (!bytes_at(input, 4, "ftyp")) {
        return false;
    }
    // Offset 8 holds the major brand; bytes 12 to 15 are skipped and compatible brands are read
    // every 4 bytes from 16 to the box end, so a 24-byte box checks offsets 16 and 20.
    if (bytes_at(input, 8, "mp4")) {
        return true;
    }
    for (std::size_t at = 16; at < box_size; at += 4) {
        if (bytes_at(input, at, "mp4")) {
            return true;
        }
    }
    return false;
}

// Bytes taken by an EBML variable-length integer, told by its first byte.
std::size_t vint_length(std::uint8_t first) {
    // Counts the leading zero bits of the first byte plus one, capped at 8: 0x81 gives 1, 0x40
    // gives 2, 0x00 gives 8.
    std::size_t length = 1;
    for (std::uint8_t mask = 0x80; length < 8 && (first & mask) == 0; mask >>= 1) {
        ++length;
    }
    return length;
}

// An EBML header whose DocType element, within its first 38 bytes, says "webm".
bool is_webm(Bytes input) {
    if (!bytes_at(input, 0, "\x1A\x45\xDF\xA3")) {
        return false;
    }
    // Scans offsets 4 to 37 for the DocType element ID 0x42 0x82, then steps over its size field
    // and any zero bytes before comparing the value with "webm".
    std::size_t iter = 4;
    while (iter < input.size() && iter < 38) {
        if (bytes_at(input, iter, "\x42\x82")) {
            iter += 2;
            if (iter >= input.size()) {
                return false;
            }
            iter += vint_length(input[iter]);
            // At least five bytes must remain after the size field, else the check ends with no
            // match.
            if (iter >= input.size() - 4) {
                return false;
            }
            std::size_t s = iter;
            while (s < input.size() && input[s] == 0) {
                ++s;
            }
            if (bytes_at(input, s, "webm")) {
                return true;
            }
        }
        ++iter;
    }
    return false;
}

// Indexed by the header's 4-bit bit-rate field; index 15 never gets here because mp3_header_at
// refuses it, and index 0 gives a frame size under 4, which is refused.
constexpr std::uint32_t mpeg1_bit_rates[15] = {0,      32000,  40000,  48000,  56000,
                                               64000,  80000,  96000,  112000, 128000,
                                               160000, 192000, 224000, 256000, 320000};
constexpr std::uint32_t mpeg2_bit_rates[15] = {0,     8000,   16000,  24000,  32000,
                                               40000, 48000,  56000,  64000,  80000,
                                               96000, 112000, 128000, 144000, 160000};
// Indexed by the 2-bit sample-rate field; value 3 is refused by mp3_header_at.
constexpr std::uint32_t sample_rates[3] = {44100, 48000, 32000};

// Departure: the standard's steps for MP3 without ID3, read literally, refuse
// every frame (operator order, and the rate table and frame scale picked by
// the wrong version bits). Done here as they describe it: a Layer III frame
// header, and another one where that frame's size says the next begins.
bool mp3_header_at(Bytes input, std::size_t s) {
    // size < 4 is tested first so that size - 4 cannot wrap.
    if (input.size() < 4 || s > input.size() - 4) {
        return false;
    }
    // 0xFF and the top three bits of the next byte form the frame sync, the layer bits must be 1
    // (Layer III), and bit-rate index 15 and sample-rate index 3 are refused.
    return input[s] == 0xFF && (input[s + 1] & 0xE0) == 0xE0 && ((input[s + 1] & 0x06) >> 1) == 1 &&
           (input[s + 2] >> 4) != 15 && ((input[s + 2] & 0x0C) >> 2) != 3;
}

bool is_mp3_without_id3(Bytes input) {
    if (!mp3_header_at(input, 0)) {
        return false;
    }
    // Version bits equal to 3 mean MPEG-1 (first table, factor 144); any other value uses the
    // second table and factor 72.
    const bool mpeg1 = ((input[1] & 0x18) >> 3) == 3;
    const std::size_t rate_index = input[2] >> 4;
    const std::uint32_t bit_rate =
        mpeg1 ? mpeg1_bit_rates[rate_index] : mpeg2_bit_rates[rate_index];
    const std::uint32_t sample_rate = sample_rates[(input[2] & 0x0C) >> 2];
    // Example: MPEG-1 with rate index 9 (128000) and sample index 0 (44100), no padding, gives
    // 128000 * 144 / 44100 = 417, so a second header must start at byte 417 and the header must
    // hold at least 421 bytes.
    const std::size_t frame_size =
        bit_rate * (mpeg1 ? 144u : 72u) / sample_rate + ((input[2] & 0x02u) >> 1);
    if (frame_size < 4 || frame_size > input.size()) {
        return false;
    }
    return mp3_header_at(input, frame_size);
}

}  // namespace

// Order settles overlaps: a leading pattern wins over every later test. Empty input matches
// nothing and, having no binary byte, comes out as text/plain.
std::string_view sniff_content_type(std::span<const std::uint8_t> bytes) noexcept {
    const Bytes header = bytes.first(std::min(bytes.size(), resource_header_size));
    for (const Pattern& pattern : leading_patterns) {
        if (matches(pattern, header)) {
            return pattern.type;
        }
    }
    if (is_mp4(header)) {
        return "video/mp4";
    }
    if (is_webm(header)) {
        return "video/webm";
    }
    if (is_mp3_without_id3(header)) {
        return "audio/mpeg";
    }
    for (const Pattern& pattern : archive_patterns) {
        if (matches(pattern, header)) {
            return pattern.type;
        }
    }
    if (std::none_of(header.begin(), header.end(), is_binary_data_byte)) {
        return "text/plain";
    }
    return "application/octet-stream";
}

}  // namespace kestrovia::shell
