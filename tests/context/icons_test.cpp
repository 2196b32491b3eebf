// The icon files that the bundle lists: present, valid and of the sizes
// their names say; and the window icon is the 32-pixel image.
#include <png.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "context/app_config.hpp"
#include "context/window_icon.hpp"

namespace kestrovia::context {
namespace {

const std::filesystem::path source_dir = KESTROVIA_SOURCE_DIR;

using Bytes = std::vector<std::uint8_t>;

Bytes read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::uint32_t be32(const Bytes& b, std::size_t at) {
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 |
           std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}
std::uint32_t le16(const Bytes& b, std::size_t at) {
    return b[at] | std::uint32_t{b[at + 1]} << 8;
}
std::uint32_t le32(const Bytes& b, std::size_t at) {
    return le16(b, at) | le16(b, at + 2) << 16;
}

struct Size {
    std::uint32_t width;
    std::uint32_t height;
    friend bool operator==(const Size&, const Size&) = default;
};
void PrintTo(const Size& s, std::ostream* out) {
    *out << s.width << "x" << s.height;
}

// The width and height in a PNG's IHDR chunk; nullopt if it is not a PNG.
std::optional<Size> png_size(const Bytes& png) {
    static constexpr std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (png.size() < 24 || !std::equal(std::begin(signature), std::end(signature), png.begin()) ||
        std::string(png.begin() + 12, png.begin() + 16) != "IHDR") {
        return std::nullopt;
    }
    return Size{be32(png, 16), be32(png, 20)};
}

// RGBA pixels, rows top-down, as libpng decodes them.
Bytes decode_png(const Bytes& png, Size expected) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
        ADD_FAILURE() << image.message;
        return {};
    }
    EXPECT_EQ((Size{image.width, image.height}), expected);
    image.format = PNG_FORMAT_RGBA;
    Bytes pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        ADD_FAILURE() << image.message;
        return {};
    }
    return pixels;
}

// The PNG entries of an .ico file, in order.
std::vector<Bytes> ico_entries(const Bytes& ico, std::vector<std::uint32_t>& sides) {
    std::vector<Bytes> entries;
    if (ico.size() < 6 || le16(ico, 0) != 0 || le16(ico, 2) != 1) {
        ADD_FAILURE() << "not an icon file";
        return entries;
    }
    const std::uint32_t count = le16(ico, 4);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t at = 6 + 16 * i;
        const std::uint32_t width = ico[at] == 0 ? 256 : ico[at];
        const std::uint32_t height = ico[at + 1] == 0 ? 256 : ico[at + 1];
        EXPECT_EQ(width, height);
        EXPECT_EQ(le16(ico, at + 6), 32u) << "bits per pixel";
        const std::uint32_t length = le32(ico, at + 8);
        const std::uint32_t offset = le32(ico, at + 12);
        if (std::size_t{offset} + length > ico.size()) {
            ADD_FAILURE() << "entry " << i << " runs past the end";
            return entries;
        }
        sides.push_back(width);
        entries.emplace_back(ico.begin() + offset, ico.begin() + offset + length);
    }
    return entries;
}

TEST(Icons, BundleListsExactlyTheFilesOfTheIconsFolder) {
    const AppConfig config = make_app_config();
    std::set<std::string> listed(config.bundle.icons.begin(), config.bundle.icons.end());
    EXPECT_EQ(listed.size(), 5u);
    std::set<std::string> present;
    for (const auto& entry : std::filesystem::directory_iterator(source_dir / "icons")) {
        present.insert("icons/" + entry.path().filename().string());
    }
    EXPECT_EQ(listed, present);
}

TEST(Icons, PngsHaveTheSizesTheirNamesSay) {
    struct Case {
        const char* file;
        Size size;
    };
    for (const Case& c : {Case{"icons/32x32.png", {32, 32}}, Case{"icons/128x128.png", {128, 128}},
                          Case{"icons/128x128@2x.png", {256, 256}}}) {
        const Bytes png = read_file(source_dir / c.file);
        EXPECT_EQ(png_size(png), c.size) << c.file;
        EXPECT_EQ(decode_png(png, c.size).size(), std::size_t{c.size.width} * c.size.height * 4)
            << c.file;
    }
}

TEST(Icons, IcoHoldsPngsOfSixSizesInOrder) {
    const Bytes ico = read_file(source_dir / "icons/icon.ico");
    std::vector<std::uint32_t> sides;
    const std::vector<Bytes> entries = ico_entries(ico, sides);
    ASSERT_THAT(sides, testing::ElementsAre(16, 24, 32, 48, 64, 256));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(png_size(entries[i]), (Size{sides[i], sides[i]})) << "entry " << i;
        decode_png(entries[i], {sides[i], sides[i]});
    }
    // The same image as the window icon.
    const Bytes pixels = decode_png(entries[2], {32, 32});
    const WindowIcon icon = make_window_icon();
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), icon.pixels.begin(), icon.pixels.end()));
}

TEST(Icons, IcnsHoldsPngEntriesOfTheirTypesSizes) {
    const Bytes icns = read_file(source_dir / "icons/icon.icns");
    ASSERT_GE(icns.size(), 8u);
    EXPECT_EQ(std::string(icns.begin(), icns.begin() + 4), "icns");
    EXPECT_EQ(be32(icns, 4), icns.size());

    const std::map<std::string, std::uint32_t> side_of_type = {
        {"icp4", 16}, {"icp5", 32}, {"icp6", 64}, {"ic07", 128}, {"ic08", 256}, {"ic09", 512}};
    std::vector<std::string> types;
    std::size_t at = 8;
    while (at + 8 <= icns.size()) {
        const std::string type(icns.begin() + at, icns.begin() + at + 4);
        const std::uint32_t length = be32(icns, at + 4);
        ASSERT_GE(length, 8u) << type;
        ASSERT_LE(at + length, icns.size()) << type;
        types.push_back(type);
        const Bytes png(icns.begin() + at + 8, icns.begin() + at + length);
        const auto side = side_of_type.find(type);
        ASSERT_NE(side, side_of_type.end()) << "unexpected entry " << type;
        EXPECT_EQ(png_size(png), (Size{side->second, side->second})) << type;
        decode_png(png, {side->second, side->second});
        at += length;
    }
    EXPECT_EQ(at, icns.size());
    EXPECT_THAT(types, testing::ElementsAre("icp4", "icp5", "icp6", "ic07", "ic08", "ic09"));
}

// The pixels are compiled in from icons/32x32.png; a redrawn icon that was
// not rebuilt, or a decoding that differs, shows here.
TEST(Icons, WindowIconIsTheDecoded32PixelPng) {
    const Bytes pixels = decode_png(read_file(source_dir / "icons/32x32.png"), {32, 32});
    const WindowIcon icon = make_window_icon();
    ASSERT_EQ(pixels.size(), icon.pixels.size());
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), icon.pixels.begin()));
}

}  // namespace
}  // namespace kestrovia::context
