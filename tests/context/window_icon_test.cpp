/*
 * Checks that make_window_icon gives a 32 by 32 icon of four bytes a pixel, with every pixel
 * opaque, the four corner pixels pure white, and the colour just inside two opposite corners
 * within 12 of set values.
 */
#include "context/window_icon.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace kestrovia::context {
namespace {

TEST(WindowIcon, ThirtyTwoSquareOpaqueWithWhiteCorners) {
    const WindowIcon icon = make_window_icon();
    EXPECT_EQ(icon.width, 32u);
    EXPECT_EQ(icon.height, 32u);
    // 32 × 32 pixels × 4 bytes (red, green, blue, alpha) gives 4096.
    ASSERT_EQ(icon.pixels.size(), 4096u);

    // Starting at 3 and stepping by 4 visits only the alpha bytes.
    for (std::size_t i = 3; i < icon.pixels.size(); i += 4) {
        ASSERT_EQ(icon.pixels[i], 255) << "pixel " << i / 4 << " is not opaque";
    }
    const auto pixel_at = [&](std::size_t column, std::size_t row) {
        // Row-major offset: pixel (23, 30) starts at (30 × 32 + 23) × 4 = 3932.
        return icon.pixels.subspan((row * 32 + column) * 4, 4);
    };
    for (const auto& [column, row] :
         {std::pair{0u, 0u}, std::pair{31u, 0u}, std::pair{0u, 31u}, std::pair{31u, 31u}}) {
        const auto pixel = pixel_at(column, row);
        EXPECT_EQ(std::vector<std::uint8_t>(pixel.begin(), pixel.end()),
                  (std::vector<std::uint8_t>{255, 255, 255, 255}))
            << "corner " << column << "," << row;
    }
    // Just inside the rounded corners the teal runs from about (29, 136, 134)
    // at the top left to about (19, 78, 78) at the bottom right.
    const auto top_left = pixel_at(8, 1);
    const auto bottom_right = pixel_at(23, 30);
    // A tolerance of 12 accepts red from 17 to 41 here.
    EXPECT_NEAR(top_left[0], 29, 12);
    EXPECT_NEAR(top_left[1], 136, 12);
    EXPECT_NEAR(top_left[2], 134, 12);
    EXPECT_NEAR(bottom_right[0], 19, 12);
    EXPECT_NEAR(bottom_right[1], 78, 12);
    EXPECT_NEAR(bottom_right[2], 78, 12);
}

}  // namespace
}  // namespace kestrovia::context
