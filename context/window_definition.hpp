// One window the shell can open: its name, start address, size and place,
// frame and behaviour, and the settings of its web view.
//
// A default-constructed definition holds the shell's defaults; the program
// changes only what it needs (see make_app_config).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/url.hpp"

namespace kestrovia::context {

// The caption of a window whose definition gives none.
inline constexpr std::string_view default_window_title = "Kestrovia";

// Start addresses, one of three kinds:
// a parsed http or https URL, loaded unchanged;
struct ExternalAddress {
    base::url::Url url;
};
// a path relative to the app's own address;
struct AppPath {
    std::string path{};
};
// a parsed URL of any other scheme.
struct CustomProtocolAddress {
    base::url::Url url;
};
using StartAddress = std::variant<ExternalAddress, AppPath, CustomProtocolAddress>;

// Room kept free at the work area's edges.
struct OverflowMargin {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
// Keep the whole window on the work area (a flag), or keep a margin free.
using OverflowRule = std::variant<bool, OverflowMargin>;

struct LogicalPosition {
    double x = 0;
    double y = 0;
};

struct Color {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 0;
};

// The enumerations below list their members in order; each `*_names` table
// holds the members' names at the members' values.

enum class Effect : std::uint8_t {
    appearance_based,
    light,
    dark,
    medium_light,
    ultra_dark,
    titlebar,
    selection,
    menu,
    popover,
    sidebar,
    header_view,
    sheet,
    window_background,
    hud_window,
    full_screen_ui,
    tooltip,
    content_background,
    under_window_background,
    under_page_background,
    mica,
    mica_dark,
    mica_light,
    tabbed,
    tabbed_dark,
    tabbed_light,
    blur,
    acrylic,
};
inline constexpr std::array<std::string_view, 27> effect_names = {
    "appearanceBased",
    "light",
    "dark",
    "mediumLight",
    "ultraDark",
    "titlebar",
    "selection",
    "menu",
    "popover",
    "sidebar",
    "headerView",
    "sheet",
    "windowBackground",
    "hudWindow",
    "fullScreenUI",
    "tooltip",
    "contentBackground",
    "underWindowBackground",
    "underPageBackground",
    "mica",
    "micaDark",
    "micaLight",
    "tabbed",
    "tabbedDark",
    "tabbedLight",
    "blur",
    "acrylic",
};

enum class EffectState : std::uint8_t { follows_window_active_state, active, inactive };
inline constexpr std::array<std::string_view, 3> effect_state_names = {"followsWindowActiveState",
                                                                       "active", "inactive"};

// Backdrop effects of a window.
struct WindowEffects {
    std::vector<Effect> effects{};
    std::optional<EffectState> state{};
    std::optional<double> radius{};
    std::optional<Color> color{};
};

enum class Theme : std::uint8_t { light, dark };
inline constexpr std::array<std::string_view, 2> theme_names = {"light", "dark"};

enum class TitleBarStyle : std::uint8_t { visible, transparent, overlay };
inline constexpr std::array<std::string_view, 3> title_bar_style_names = {"visible", "transparent",
                                                                          "overlay"};

enum class BackgroundThrottling : std::uint8_t { disabled, suspend, throttle };
inline constexpr std::array<std::string_view, 3> background_throttling_names = {
    "disabled", "suspend", "throttle"};

enum class ScrollBarStyle : std::uint8_t { standard, fluent_overlay };
inline constexpr std::array<std::string_view, 2> scroll_bar_style_names = {"default",
                                                                           "fluentOverlay"};

// Lengths are logical pixels: the shell multiplies them with the monitor's
// scale factor and rounds to whole physical pixels.
struct WindowDefinition {
    std::string label = "main";                                   // 1
    bool create = true;                                           // 2
    StartAddress url = AppPath{"index.html"};                     // 3
    std::optional<std::string> user_agent{};                      // 4
    bool drag_drop_enabled = true;                                // 5
    bool center = false;                                          // 6
    std::optional<double> x{};                                    // 7: used only with y
    std::optional<double> y{};                                    // 8
    double width = 800;                                           // 9: client area
    double height = 600;                                          // 10
    std::optional<double> min_width{};                            // 11
    std::optional<double> min_height{};                           // 12
    std::optional<double> max_width{};                            // 13
    std::optional<double> max_height{};                           // 14
    std::optional<OverflowRule> prevent_overflow{};               // 15
    bool resizable = true;                                        // 16
    bool maximizable = true;                                      // 17
    bool minimizable = true;                                      // 18
    bool closable = true;                                         // 19
    std::string title = std::string(default_window_title);        // 20
    bool fullscreen = false;                                      // 21
    bool focus = true;                                            // 22
    bool focusable = true;                                        // 23
    bool transparent = false;                                     // 24
    bool maximized = false;                                       // 25
    bool visible = true;                                          // 26
    bool decorations = true;                                      // 27
    bool always_on_bottom = false;                                // 28
    bool always_on_top = false;                                   // 29
    bool visible_on_all_workspaces = false;                       // 30
    bool content_protected = false;                               // 31
    bool skip_taskbar = false;                                    // 32
    std::optional<std::string> window_classname{};                // 33
    std::optional<Theme> theme{};                                 // 34: absent follows the desktop
    TitleBarStyle title_bar_style = TitleBarStyle::visible;       // 35
    std::optional<LogicalPosition> traffic_light_position{};      // 36
    bool hidden_title = false;                                    // 37
    bool accept_first_mouse = false;                              // 38
    std::optional<std::string> tabbing_identifier{};              // 39
    std::optional<std::string> additional_browser_args{};         // 40
    bool shadow = true;                                           // 41
    std::optional<WindowEffects> window_effects{};                // 42
    bool incognito = false;                                       // 43
    std::optional<std::string> parent{};                          // 44: the owner's label
    std::optional<base::url::Url> proxy_url{};                    // 45
    bool zoom_hotkeys_enabled = false;                            // 46
    bool browser_extensions_enabled = false;                      // 47
    bool use_https_scheme = false;                                // 48
    std::optional<bool> devtools{};                               // 49
    std::optional<Color> background_color{};                      // 50
    std::optional<BackgroundThrottling> background_throttling{};  // 51
    bool javascript_disabled = false;                             // 52
    bool allow_link_preview = true;                               // 53
    bool disable_input_accessory_view = false;                    // 54
    std::optional<std::filesystem::path> data_directory{};        // 55: absent: the profile folder
    std::optional<std::array<std::uint8_t, 16>> data_store_identifier{};  // 56
    ScrollBarStyle scroll_bar_style = ScrollBarStyle::standard;           // 57
    std::optional<std::string> activity_name{};                           // 58
    std::optional<std::string> created_by_activity_name{};                // 59
    std::optional<std::string> requested_by_scene_identifier{};           // 60
    bool general_autofill_enabled = true;                                 // 61
};

// The program's one window, "main", on `dashboard_address`. An address that
// does not parse is a fatal failure.
WindowDefinition make_main_window_definition(std::string_view dashboard_address);

}  // namespace kestrovia::context
