// Draws the program's icon at every size the bundle needs and writes the
// files of icons/: 32x32.png, 128x128.png, 128x128@2x.png (256 px), icon.ico
// (PNG entries of 16, 24, 32, 48, 64 and 256 px, in that order) and icon.icns
// (PNG entries of 16 to 512 px).
//
// The PNGs are committed; the build only compiles this tool. After changing
// the drawing, redraw them by hand and commit the result:
//
//   cmake --build <build-dir> --target kestrovia_draw_icons
//   <build-dir>/tools/kestrovia_draw_icons icons
//
// The window icon is made from icons/32x32.png at build time (tools/icon_pixels.cpp).
//
// The design: a rounded teal square with a diagonal gradient that fills the
// image, white outside its rounded corners (every pixel opaque); in its middle
// a white hexagon outline standing on a corner, and inside it two white clock
// hands, one straight up from the centre, one down to the right.
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

struct Point {
    double x;
    double y;
};

struct Segment {
    Point a;
    Point b;
};

// Geometry in units of the image's side, origin top left, y downwards.
constexpr double corner_radius = 0.22;
constexpr Point centre{0.5, 0.5};
// The strokes are 1/16 of the side wide, and the upright sides and the hour
// hand lie on whole pixels at 32 px and its multiples, so they stay sharp.
constexpr double hexagon_radius = 0.25 / 0.8660254037844386;  // upright sides at 1/4 and 3/4
constexpr double hexagon_half_stroke = 1.0 / 32;
constexpr double hand_half_stroke = 1.0 / 32;
constexpr Point hour_hand_tip{0.5, 0.5 - 0.155};
constexpr Point minute_hand_tip{0.5 + 0.095, 0.5 + 0.095};

constexpr std::array<double, 3> teal_top_left{29, 136, 134};
constexpr std::array<double, 3> teal_bottom_right{19, 78, 78};

// Samples per pixel along each axis.
constexpr int supersampling = 8;

double distance_to_segment(Point p, Segment s) {
    const double dx = s.b.x - s.a.x;
    const double dy = s.b.y - s.a.y;
    const double t =
        std::clamp(((p.x - s.a.x) * dx + (p.y - s.a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(p.x - (s.a.x + t * dx), p.y - (s.a.y + t * dy));
}

std::array<Segment, 6> hexagon_sides() {
    // Corners at the top and the bottom; the sides left and right are upright.
    std::array<Point, 6> corners{};
    for (int k = 0; k < 6; ++k) {
        const double angle = k * std::numbers::pi / 3;
        corners[k] = {centre.x + hexagon_radius * std::sin(angle),
                      centre.y - hexagon_radius * std::cos(angle)};
    }
    std::array<Segment, 6> sides{};
    for (int k = 0; k < 6; ++k) {
        sides[k] = {corners[k], corners[(k + 1) % 6]};
    }
    return sides;
}

bool inside_rounded_square(Point p) {
    const double cx = std::clamp(p.x, corner_radius, 1 - corner_radius);
    const double cy = std::clamp(p.y, corner_radius, 1 - corner_radius);
    return std::hypot(p.x - cx, p.y - cy) <= corner_radius;
}

bool on_white_mark(Point p, const std::array<Segment, 6>& sides) {
    for (const Segment& side : sides) {
        if (distance_to_segment(p, side) <= hexagon_half_stroke) {
            return true;
        }
    }
    return distance_to_segment(p, {centre, hour_hand_tip}) <= hand_half_stroke ||
           distance_to_segment(p, {centre, minute_hand_tip}) <= hand_half_stroke;
}

std::array<double, 3> colour_at(Point p, const std::array<Segment, 6>& sides) {
    if (!inside_rounded_square(p) || on_white_mark(p, sides)) {
        return {255, 255, 255};
    }
    const double t = (p.x + p.y) / 2;
    std::array<double, 3> colour{};
    for (int c = 0; c < 3; ++c) {
        colour[c] = teal_top_left[c] + t * (teal_bottom_right[c] - teal_top_left[c]);
    }
    return colour;
}

// RGBA, rows top-down, alpha 255 everywhere.
std::vector<std::uint8_t> draw(int size) {
    const std::array<Segment, 6> sides = hexagon_sides();
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size) * size * 4);
    for (int row = 0; row < size; ++row) {
        for (int column = 0; column < size; ++column) {
            std::array<double, 3> sum{};
            for (int sy = 0; sy < supersampling; ++sy) {
                for (int sx = 0; sx < supersampling; ++sx) {
                    const Point p{(column + (sx + 0.5) / supersampling) / size,
                                  (row + (sy + 0.5) / supersampling) / size};
                    const std::array<double, 3> colour = colour_at(p, sides);
                    for (int c = 0; c < 3; ++c) {
                        sum[c] += colour[c];
                    }
                }
            }
            std::uint8_t* out = &pixels[(static_cast<std::size_t>(row) * size + column) * 4];
            for (int c = 0; c < 3; ++c) {
                out[c] = static_cast<std::uint8_t>(
                    std::lround(sum[c] / (supersampling * supersampling)));
            }
            out[3] = 255;
        }
    }
    return pixels;
}

std::vector<std::uint8_t> encode_png(int size) {
    const std::vector<std::uint8_t> pixels = draw(size);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(size);
    image.height = static_cast<png_uint_32>(size);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t length = 0;
    if (!png_image_write_to_memory(&image, nullptr, &length, 0, pixels.data(), 0, nullptr)) {
        std::fprintf(stderr, "draw_icons: %s\n", image.message);
        std::exit(1);
    }
    std::vector<std::uint8_t> png(length);
    if (!png_image_write_to_memory(&image, png.data(), &length, 0, pixels.data(), 0, nullptr)) {
        std::fprintf(stderr, "draw_icons: %s\n", image.message);
        std::exit(1);
    }
    png.resize(length);
    return png;
}

void put_le16(std::vector<std::uint8_t>& out, std::uint32_t n) {
    out.push_back(static_cast<std::uint8_t>(n));
    out.push_back(static_cast<std::uint8_t>(n >> 8));
}
void put_le32(std::vector<std::uint8_t>& out, std::uint32_t n) {
    put_le16(out, n & 0xffff);
    put_le16(out, n >> 16);
}
void put_be32(std::vector<std::uint8_t>& out, std::uint32_t n) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(n >> shift));
    }
}

// ICONDIR, then one 16-byte ICONDIRENTRY per image, then the PNGs.
std::vector<std::uint8_t> encode_ico() {
    constexpr std::array<int, 6> sizes{16, 24, 32, 48, 64, 256};
    std::vector<std::vector<std::uint8_t>> images;
    for (const int size : sizes) {
        images.push_back(encode_png(size));
    }
    std::vector<std::uint8_t> out;
    put_le16(out, 0);  // reserved
    put_le16(out, 1);  // an icon, not a cursor
    put_le16(out, static_cast<std::uint32_t>(sizes.size()));
    auto offset = static_cast<std::uint32_t>(6 + 16 * sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const auto side = static_cast<std::uint8_t>(sizes[i] == 256 ? 0 : sizes[i]);
        out.push_back(side);
        out.push_back(side);
        out.push_back(0);  // no palette
        out.push_back(0);
        put_le16(out, 1);   // planes
        put_le16(out, 32);  // bits per pixel
        put_le32(out, static_cast<std::uint32_t>(images[i].size()));
        put_le32(out, offset);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    for (const auto& image : images) {
        out.insert(out.end(), image.begin(), image.end());
    }
    return out;
}

// 'icns', the file's length, then (type, length with header, PNG) per entry.
std::vector<std::uint8_t> encode_icns() {
    struct Entry {
        const char* type;
        int size;
    };
    constexpr std::array<Entry, 6> entries{
        {{"icp4", 16}, {"icp5", 32}, {"icp6", 64}, {"ic07", 128}, {"ic08", 256}, {"ic09", 512}}};
    std::vector<std::uint8_t> body;
    for (const Entry& entry : entries) {
        const std::vector<std::uint8_t> png = encode_png(entry.size);
        body.insert(body.end(), entry.type, entry.type + 4);
        put_be32(body, static_cast<std::uint32_t>(png.size() + 8));
        body.insert(body.end(), png.begin(), png.end());
    }
    std::vector<std::uint8_t> out{'i', 'c', 'n', 's'};
    put_be32(out, static_cast<std::uint32_t>(body.size() + 8));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
        std::fprintf(stderr, "draw_icons: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: draw_icons <icons-folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    write_file(folder + "/32x32.png", encode_png(32));
    write_file(folder + "/128x128.png", encode_png(128));
    write_file(folder + "/128x128@2x.png", encode_png(256));
    write_file(folder + "/icon.ico", encode_ico());
    write_file(folder + "/icon.icns", encode_icns());
    return 0;
}
