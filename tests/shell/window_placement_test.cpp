/*
 * Tests centre_window, which turns a size request, a monitor reading, the decorations flag,
 * optional frame extents and an optional work-area margin into a client size in physical pixels
 * and a top-left position in logical pixels. It also covers to_physical and start_position. Each
 * case fixes exact numbers, so the rounding, fallback and clamping rules show here.
 */
#include "shell/window_placement.hpp"

#include <gtest/gtest.h>

namespace kestrovia::shell {
namespace {

// Fields run width, height, minimum width and height, then maximum width and height; this request
// has no maximum.
const SizeRequest main_window{1360, 860, 960, 640, std::nullopt, std::nullopt};

struct Case {
    const char* name;
    SizeRequest size;
    MonitorReading monitor;
    bool decorations;
    std::optional<FrameExtents> frame;
    // Placement fields run scale, client width and height in physical pixels, then x and y in
    // logical pixels.
    Placement expected;
};

TEST(CentreWindow, FollowsTheCentringRule) {
    // At 100 %, x = (1920 − 1360) / 2 = 280 and y = (1080 − 860) / 2 = 110. At 200 % the monitor
    // is 1920 logical pixels wide, so x stays 280 while the client doubles to 2720. A work area
    // starting at y 32 and 1048 high gives 32 + 94 = 126. A frame widens by left plus right but
    // heightens only by the top: (1920 − 1376) / 2 = 272 and (1080 − 891) / 2 = 94.5, cut to 94.
    const Case cases[] = {
        {"100 %, no frame",
         main_window,
         {{0, 0, 1920, 1080}, Rect{0, 0, 1920, 1080}, 1.0},
         true,
         std::nullopt,
         {1.0, 1360, 860, 280, 110}},
        {"200 %",
         main_window,
         {{0, 0, 3840, 2160}, Rect{0, 0, 3840, 2160}, 2.0},
         true,
         std::nullopt,
         {2.0, 2720, 1720, 280, 110}},
        {"150 %",
         main_window,
         {{0, 0, 2880, 1620}, Rect{0, 0, 2880, 1620}, 1.5},
         true,
         std::nullopt,
         {1.5, 2040, 1290, 280, 110}},
        {"work area without a top panel",
         main_window,
         {{0, 0, 1920, 1080}, Rect{0, 32, 1920, 1048}, 1.0},
         true,
         std::nullopt,
         {1.0, 1360, 860, 280, 126}},
        {"frame: whole width, only the top",
         main_window,
         {{0, 0, 1920, 1080}, Rect{0, 0, 1920, 1080}, 1.0},
         true,
         FrameExtents{8, 8, 31, 8},
         {1.0, 1360, 860, 272, 94}},
        {"frame ignored without decorations",
         main_window,
         {{0, 0, 1920, 1080}, Rect{0, 0, 1920, 1080}, 1.0},
         false,
         FrameExtents{8, 8, 31, 8},
         {1.0, 1360, 860, 280, 110}},
        {"area smaller than the window",
         main_window,
         {{0, 0, 1024, 768}, Rect{0, 0, 1024, 768}, 1.0},
         true,
         std::nullopt,
         {1.0, 1360, 860, -168, -46}},
        {"odd difference truncates towards zero",
         main_window,
         {{0, 0, 1025, 767}, Rect{0, 0, 1025, 767}, 1.0},
         true,
         std::nullopt,
         {1.0, 1360, 860, -167, -46}},
        {"unknown work area: whole monitor",
         main_window,
         {{100, 50, 1920, 1080}, std::nullopt, 1.0},
         true,
         std::nullopt,
         {1.0, 1360, 860, 380, 160}},
        {"unknown scale: 1.0",
         main_window,
         {{0, 0, 1920, 1080}, std::nullopt, std::nullopt},
         true,
         std::nullopt,
         {1.0, 1360, 860, 280, 110}},
        {"held to the minimum",
         {800, 600, 960, 640, std::nullopt, std::nullopt},
         {{0, 0, 1920, 1080}, std::nullopt, 1.0},
         true,
         std::nullopt,
         {1.0, 960, 640, 480, 220}},
        {"held to the maximum",
         {1360, 860, std::nullopt, std::nullopt, 1000, 700},
         {{0, 0, 1920, 1080}, std::nullopt, 1.0},
         true,
         std::nullopt,
         {1.0, 1000, 700, 460, 190}},
    };
    // Odd differences are cut towards zero: −335 / 2 gives −167 and −93 / 2 gives −46. A missing
    // work area falls back to the monitor rectangle with its offset (100 + 280 = 380), and a
    // missing scale falls back to 1.0. The size is clamped to its minimum and maximum before
    // centring.
    for (const Case& c : cases) {
        const Placement got = centre_window(c.size, c.monitor, c.decorations, c.frame);
        EXPECT_DOUBLE_EQ(got.scale_factor, c.expected.scale_factor) << c.name;
        EXPECT_EQ(got.client_width, c.expected.client_width) << c.name;
        EXPECT_EQ(got.client_height, c.expected.client_height) << c.name;
        EXPECT_DOUBLE_EQ(got.x, c.expected.x) << c.name;
        EXPECT_DOUBLE_EQ(got.y, c.expected.y) << c.name;
    }
}

TEST(CentreWindow, ShrinksToTheWorkAreaOnlyWhenAskedTo) {
    struct FitCase {
        const char* name;
        MonitorReading monitor;
        std::optional<FrameExtents> frame;
        WorkAreaMargin margin;
        Placement expected;
    };
    // When a margin is passed, the whole frame and the margin, a total per dimension, come off the
    // logical work area, and then the minimum is enforced: 1280 − 2 = 1278 and 800 − 25 = 775.
    // Centring still counts only the top, so y = (800 − 775 − 20) / 2 = 2.5, cut to 2.
    const FitCase cases[] = {
        {"fits already: unchanged",
         {{0, 0, 1920, 1080}, Rect{0, 0, 1920, 1080}, 1.0},
         FrameExtents{1, 1, 20, 5},
         {},
         {1.0, 1360, 860, 279, 100}},
        {"whole frame counted, top and bottom",
         {{0, 0, 1280, 800}, Rect{0, 0, 1280, 800}, 1.0},
         FrameExtents{1, 1, 20, 5},
         {},
         {1.0, 1278, 775, 0, 2}},
        {"margin counted once per dimension",
         {{0, 0, 1280, 800}, Rect{0, 0, 1280, 800}, 1.0},
         std::nullopt,
         {80, 60},
         {1.0, 1200, 740, 40, 30}},
        {"margin in logical pixels",
         {{0, 0, 2560, 1600}, Rect{0, 0, 2560, 1600}, 2.0},
         std::nullopt,
         {80, 60},
         {2.0, 2400, 1480, 40, 30}},
        {"never below the minimum",
         {{0, 0, 800, 600}, Rect{0, 0, 800, 600}, 1.0},
         std::nullopt,
         {},
         {1.0, 960, 640, -80, -20}},
    };
    for (const FitCase& c : cases) {
        const Placement got = centre_window(main_window, c.monitor, true, c.frame, c.margin);
        EXPECT_EQ(got.client_width, c.expected.client_width) << c.name;
        EXPECT_EQ(got.client_height, c.expected.client_height) << c.name;
        EXPECT_DOUBLE_EQ(got.x, c.expected.x) << c.name;
        EXPECT_DOUBLE_EQ(got.y, c.expected.y) << c.name;
    }
    // Without being asked, a window larger than the area keeps its size.
    const Placement kept =
        centre_window(main_window, {{0, 0, 1280, 800}, std::nullopt, 1.0}, true, std::nullopt);
    EXPECT_EQ(kept.client_width, 1360);
    EXPECT_EQ(kept.client_height, 860);
}

TEST(ToPhysical, RoundsToTheNearestPixel) {
    // Logical value times scale, rounded to the nearest pixel: 100.5 goes up to 101 and 333 × 1.25
    // = 416.25 goes down to 416.
    EXPECT_EQ(to_physical(960, 1.5), 1440);
    EXPECT_EQ(to_physical(640, 1.5), 960);
    EXPECT_EQ(to_physical(100.5, 1.0), 101);
    EXPECT_EQ(to_physical(333, 1.25), 416);
}

TEST(StartPosition, UsesAGivenPositionOnlyWhenBothCoordinatesAreThere) {
    const Placement centred{1.0, 1360, 860, 280, 110};
    // Arguments are x, y, the centre flag and the centred placement; a lone coordinate falls back
    // to the centred point only when centring is on.
    EXPECT_EQ(start_position(10, 20, true, centred), (LogicalPoint{10, 20}));
    EXPECT_EQ(start_position(10, std::nullopt, true, centred), (LogicalPoint{280, 110}));
    EXPECT_EQ(start_position(std::nullopt, 20, true, centred), (LogicalPoint{280, 110}));
    EXPECT_EQ(start_position(std::nullopt, std::nullopt, false, centred), std::nullopt);
    EXPECT_EQ(start_position(10, std::nullopt, false, centred), std::nullopt);
}

}  // namespace
}  // namespace kestrovia::shell
