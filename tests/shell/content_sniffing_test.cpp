/*
 * Checks sniff_content_type, which chooses a MIME type from a resource's leading bytes. It tries
 * HTML tags after whitespace, XML, document signatures and byte order marks, then image, audio,
 * video and archive signatures, and finally tells text from binary. Every case list goes through
 * expect_types, which prints the raw bytes on failure.
 */
#include "shell/content_sniffing.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace kestrovia::shell {
namespace {

using namespace std::string_literals;

// Views the string's bytes as uint8_t without copying them.
std::string_view sniff(const std::string& bytes) {
    return sniff_content_type({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

struct Case {
    std::string bytes;
    std::string_view type;
};

void expect_types(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        // PrintToString escapes control and high bytes, so a failing binary case stays readable.
        EXPECT_EQ(sniff(c.bytes), c.type) << testing::PrintToString(c.bytes);
    }
}

// A tag matches case-insensitively only when a space or '>' follows it. A missing terminator, a
// tab inside the doctype, a longer name or text before the '<' all give text/plain. Tags such as
// pre and svg are not on the HTML list, and the empty comment does not count.
TEST(SniffContentType, TellsHtmlByItsTagsAfterWhitespace) {
    expect_types({
        {"<!doctype html>\n<html lang=\"de\">\n", "text/html"},
        {" \t\r\n\x0C<!DOCTYPE HTML>", "text/html"},
        {"<!DocType Html ", "text/html"},
        {"<!DOCTYPE HTMLX>", "text/plain"},
        {"<!DOCTYPE HTML", "text/plain"},  // no tag-terminating byte
        {"<!DOCTYPE\tHTML>", "text/plain"},
        {"<html>", "text/html"},
        {"<HEAD>", "text/html"},
        {"<script src=x>", "text/html"},
        {"<iframe>", "text/html"},
        {"<h1>", "text/html"},
        {"<div ", "text/html"},
        {"<font>", "text/html"},
        {"<table>", "text/html"},
        {"<a href=x>", "text/html"},
        {"<style>", "text/html"},
        {"<title>", "text/html"},
        {"<b>", "text/html"},
        {"<body>", "text/html"},
        {"<br>", "text/html"},
        {"<p>x", "text/html"},
        {"<!-- x -->", "text/html"},
        {"<!---->", "text/plain"},
        {"<pre>", "text/plain"},
        {"x<html>", "text/plain"},
        {"<?xml version=\"1.0\"?>", "text/xml"},
        {"\n <?xml", "text/xml"},
        {"<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "text/plain"},
    });
}

// Text-like results here need the input long enough for the signature's row. A shorter input falls
// through to the text-or-binary check, where its zero byte makes it binary.
TEST(SniffContentType, TellsDocumentsAndByteOrderMarks) {
    expect_types({
        {"%PDF-1.7\n\x01\x02", "application/pdf"},
        {" %PDF-1.7", "text/plain"},  // no leading whitespace for PDF
        {"%!PS-Adobe-3.0\n", "application/postscript"},
        {"\xFE\xFF\0A"s, "text/plain"},
        {"\xFF\xFE"
         "A\0"s,
         "text/plain"},
        {"\xEF\xBB\xBF"
         "abc",
         "text/plain"},
        {"\xFE\xFF\0"s, "application/octet-stream"},  // too short for the mark's row
    });
}

// Each image format is known by a fixed leading signature. For WebP the bytes after WEBP must also
// match, so the WEBPVX variant falls through to binary.
TEST(SniffContentType, TellsImagesByTheirSignatures) {
    expect_types({
        {"\0\0\x01\0\x01\0"s, "image/x-icon"},
        {"\0\0\x02\0\x01\0"s, "image/x-icon"},
        {"BM\x36\0\0\0"s, "image/bmp"},
        {"GIF87a\x01\0"s, "image/gif"},
        {"GIF89a\x01\0"s, "image/gif"},
        {"RIFF\x24\0\0\0WEBPVP8 "s, "image/webp"},
        {"RIFF\x24\0\0\0WEBPVX"s, "application/octet-stream"},
        {"\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR"s, "image/png"},
        {"\xFF\xD8\xFF\xE0\0\x10JFIF"s, "image/jpeg"},
    });
}

// MP4 is recognised when mp4 is the major brand or appears among the compatible brands. It only
// counts if the declared box size covers the brand. With 0x18 = 24 bytes declared, the brand at
// offset 20 is inside the box; with 0x10 = 16, the brand list starts at the box's end.
TEST(SniffContentType, TellsAudioAndVideoBySignaturesAndStructure) {
    const std::string mp4_major =
        "\0\0\0\x18"
        "ftypmp42\0\0\0\0isomiso2"s;
    const std::string mp4_compatible =
        "\0\0\0\x18"
        "ftypisom\0\0\x02\0iso2mp41"s;
    const std::string mp4_short_box =
        "\0\0\0\x10"
        "ftypisom\0\0\x02\0iso2mp41"s;
    // Only the webm doc type in the EBML header is matched; the same header naming matroska is
    // not.
    const std::string webm = "\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\x82\x84webm\x42\x87"s;
    const std::string matroska = "\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\x82\x88matroska"s;
    // Two MPEG-1 Layer III frames, 128 kbit/s at 44.1 kHz: 417 bytes apart.
    std::string mp3(417 + 4, '\0');
    // The frame length is 144 × 128000 / 44100 ≈ 417.96, taken as 417 with no padding, so the
    // second header must start at byte 417.
    mp3.replace(0, 4, "\xFF\xFB\x90\x00"s);
    mp3.replace(417, 4, "\xFF\xFB\x90\x00"s);
    std::string mp3_wrong_gap = mp3;
    // Blanking the second header leaves one lone frame, which is not enough to call the data MP3.
    mp3_wrong_gap.replace(417, 4, "\0\0\0\0"s);
    expect_types({
        {"FORM\0\0\0\x10"
         "AIFFCOMM"s,
         "audio/aiff"},
        {"ID3\x03\0\0\0\0"s, "audio/mpeg"},
        {"OggS\0\x02"s, "application/ogg"},
        {"MThd\0\0\0\x06\0\x01"s, "audio/midi"},
        {"RIFF\x24\0\0\0"
         "AVI LIST"s,
         "video/avi"},
        {"RIFF\x24\0\0\0WAVEfmt "s, "audio/wave"},
        {mp4_major, "video/mp4"},
        {mp4_compatible, "video/mp4"},
        {mp4_short_box, "application/octet-stream"},
        {webm, "video/webm"},
        {matroska, "application/octet-stream"},
        {mp3, "audio/mpeg"},
        {mp3_wrong_gap, "application/octet-stream"},
    });
}

// Text may contain tab, LF, FF, CR and ESC, and bytes that are not valid UTF-8. VT, 0x1C and NUL
// mark the data as binary. Empty input is text.
TEST(SniffContentType, TellsArchivesThenTextFromBinary) {
    expect_types({
        {"\x1F\x8B\x08\0"s, "application/x-gzip"},
        {"PK\x03\x04\x14\0"s, "application/zip"},
        {"Rar \x1A\x07\0\xCF"s, "application/x-rar-compressed"},
        {"", "text/plain"},
        {"plain words\r\n\t\x0C\x1B", "text/plain"},
        {"caf\xC3\xA9 \xFF\xFE", "text/plain"},
        {"abc\x0B", "application/octet-stream"},
        {"abc\x1C", "application/octet-stream"},
        {"abc\0"s, "application/octet-stream"},
    });
}

// Only the first 1445 bytes are examined. A control byte at index 1445 is ignored, while one at
// index 1444 makes the resource binary.
TEST(SniffContentType, ReadsOnlyTheResourceHeader) {
    std::string text(1445, 'a');
    EXPECT_EQ(sniff(text + '\x01'), "text/plain");
    text.back() = '\x01';
    EXPECT_EQ(sniff(text), "application/octet-stream");
}

}  // namespace
}  // namespace kestrovia::shell
