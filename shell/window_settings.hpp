// What the adapter applies to a start window and its web view, decided from
// the window's definition without a display. A setting that GTK 3 and
// WebKitGTK 4.1 on X11 cannot honour is refused when it is not at its
// default, so that no setting is silently dropped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "base/url.hpp"
#include "context/window_definition.hpp"
#include "shell/window_placement.hpp"

namespace kestrovia::shell {

// What the window manager lets the user do with the window (its buttons and
// its window menu).
struct WindowFunctions {
    bool resize = true;
    bool move = true;
    bool minimize = true;
    bool maximize = true;
    bool close = true;
    friend bool operator==(const WindowFunctions&, const WindowFunctions&) = default;
};

// Where the web view keeps cookies, storage and cache, and how it reaches the
// network. Windows with equal profiles share one web context.
struct WebProfile {
    enum class Kind : std::uint8_t {
        folder,          // kept in `folder`
        ephemeral,       // kept in memory only, gone with the process
        engine_default,  // wherever the engine keeps it by default
    };
    Kind kind = Kind::engine_default;
    std::string folder{};
    std::optional<std::string> proxy{};  // the proxy's address, as the engine takes it
    friend bool operator==(const WebProfile&, const WebProfile&) = default;
    friend auto operator<=>(const WebProfile&, const WebProfile&) = default;
};

// What the profile is made from, read from the environment by the adapter.
struct ProfileSources {
    std::string data_home{};  // the user's data folder
    std::string identifier{};
    bool automation = false;  // the automation switch is on
};

struct WindowSettings {
    // The window.
    std::string label;
    std::string title;
    SizeRequest size;                        // client area, logical pixels
    std::optional<LogicalPoint> position{};  // both coordinates given
    bool center = false;
    std::optional<WorkAreaMargin> fit_work_area{};  // shrink to the work area less this
    bool decorated = true;
    bool resizable = true;
    WindowFunctions functions{};
    bool keep_above = false;
    bool keep_below = false;
    bool on_all_workspaces = false;
    bool skip_taskbar = false;
    bool accept_focus = true;
    bool show = true;      // mapped during its creation
    bool activate = true;  // shown and given the focus
    bool maximize = false;
    bool fullscreen = false;
    bool transparent = false;  // an alpha channel for window and web view
    std::optional<bool> prefer_dark_theme{};
    std::optional<context::Color> background_color{};
    std::optional<std::string> wm_class{};
    std::optional<std::string> parent{};  // the owner's label

    // The web view.
    std::string start_address;
    std::optional<std::string> user_agent{};
    bool javascript = true;
    std::optional<bool> developer_extras{};
    bool zoom_hotkeys = false;
    bool accept_drops = true;
    WebProfile profile{};
};

// The settings for `definition`, or the text saying which setting cannot be
// honoured and why. App paths resolve against `own_address`.
base::Result<WindowSettings, std::string> window_settings(
    const context::WindowDefinition& definition, const base::url::Url& own_address,
    const ProfileSources& sources);

// What a zoom shortcut asks for.
enum class ZoomKey : std::uint8_t { zoom_in, zoom_out, reset };

// The page zoom after a shortcut: ten percent steps between 30 % and 500 %.
double zoom_after(ZoomKey key, double current);

}  // namespace kestrovia::shell
