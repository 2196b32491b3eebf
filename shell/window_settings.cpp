/*
 * Turns one window definition from the configuration into the settings a window is created with,
 * or into a text saying why it cannot be. window_settings walks the refusal table and stops at the
 * first setting this platform cannot honour, then resolves the start address against the app's own
 * address, then chooses the web profile, and only then copies the remaining fields. zoom_after
 * gives the zoom level after a zoom key.
 */
#include "shell/window_settings.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <variant>

#include "shell/app_address.hpp"
#include "shell/web_view_settings.hpp"

namespace kestrovia::shell {
namespace {

using context::WindowDefinition;

// A setting this platform cannot honour: when `departs` holds, set-up stops.
struct Refusal {
    // The setting's name in the configuration's spelling; it appears only in the error text.
    std::string_view field;
    // A plain function pointer rather than std::function, so the table can be constexpr; the
    // capture-less lambdas below convert to it.
    bool (*departs)(const WindowDefinition&);
    std::string_view reason;
};

// Checked in this order, and only the first setting that departs is reported, so a definition with
// several gets one error at a time. Boolean settings depart when they ask for the non-default
// behaviour (shadow when false), optional ones as soon as they hold a value.
constexpr std::array refusals = {
    Refusal{"contentProtected", [](const WindowDefinition& d) { return d.content_protected; },
            "any X11 client can read a window's pixels; nothing keeps a window out of screen "
            "captures"},
    Refusal{"titleBarStyle",
            [](const WindowDefinition& d) {
                return d.title_bar_style != context::TitleBarStyle::visible;
            },
            "the window manager draws the title bar; it cannot be made transparent or laid over "
            "the content"},
    Refusal{"trafficLightPosition",
            [](const WindowDefinition& d) { return d.traffic_light_position.has_value(); },
            "the title bar's buttons are the window manager's"},
    Refusal{"hiddenTitle", [](const WindowDefinition& d) { return d.hidden_title; },
            "the window manager draws the title; the window cannot hide it"},
    Refusal{"acceptFirstMouse", [](const WindowDefinition& d) { return d.accept_first_mouse; },
            "whether the click that activates a window reaches its content is the window "
            "manager's choice"},
    Refusal{"tabbingIdentifier",
            [](const WindowDefinition& d) { return d.tabbing_identifier.has_value(); },
            "X11 window managers have no window tabs a window can join"},
    Refusal{"additionalBrowserArgs",
            [](const WindowDefinition& d) { return d.additional_browser_args.has_value(); },
            "WebKitGTK's engine takes no command-line arguments"},
    Refusal{"shadow", [](const WindowDefinition& d) { return !d.shadow; },
            "the window manager or compositor draws the shadow; X11 has no standard hint that "
            "leaves it out"},
    Refusal{"windowEffects", [](const WindowDefinition& d) { return d.window_effects.has_value(); },
            "GTK 3 on X11 has no backdrop effects"},
    Refusal{"browserExtensionsEnabled",
            [](const WindowDefinition& d) { return d.browser_extensions_enabled; },
            "WebKitGTK has no browser extensions"},
    Refusal{"useHttpsScheme", [](const WindowDefinition& d) { return d.use_https_scheme; },
            "the app origin is a secure scheme of the shell's own, not http; it has no https "
            "form"},
    Refusal{"backgroundThrottling",
            [](const WindowDefinition& d) { return d.background_throttling.has_value(); },
            "WebKitGTK 4.1 has no setting for how a hidden web view is throttled"},
    Refusal{"dataStoreIdentifier",
            [](const WindowDefinition& d) { return d.data_store_identifier.has_value(); },
            "WebKitGTK keeps a data store in a folder: give dataDirectory instead"},
    Refusal{"scrollBarStyle",
            [](const WindowDefinition& d) {
                return d.scroll_bar_style != context::ScrollBarStyle::standard;
            },
            "WebKitGTK draws its own scroll bars and has no overlay style to choose"},
    Refusal{"activityName", [](const WindowDefinition& d) { return d.activity_name.has_value(); },
            "a desktop has no activities"},
    Refusal{"createdByActivityName",
            [](const WindowDefinition& d) { return d.created_by_activity_name.has_value(); },
            "a desktop has no activities"},
    Refusal{"requestedBySceneIdentifier",
            [](const WindowDefinition& d) { return d.requested_by_scene_identifier.has_value(); },
            "a desktop has no scenes"},
};

// The one error format shared by the table and web_profile, e.g. "the window setting `shadow`
// cannot be honoured here: " followed by the reason.
std::string refused(std::string_view field, std::string_view reason) {
    std::string text = "the window setting `";
    text += field;
    text += "` cannot be honoured here: ";
    text += reason;
    return text;
}

// The schemes the engine's proxy resolver knows ("socks" tries 5, 4a and 4).
constexpr std::array<std::string_view, 6> proxy_schemes = {"http",   "https",   "socks",
                                                           "socks4", "socks4a", "socks5"};

// Gives the text of the first address the window loads: external and custom-protocol addresses as
// they stand, app paths joined onto the app's own address.
base::Result<std::string, std::string> resolve_start_address(const context::StartAddress& url,
                                                             const base::url::Url& own_address) {
    if (const auto* external = std::get_if<context::ExternalAddress>(&url)) {
        return std::string(external->url.href());
    }
    if (const auto* custom = std::get_if<context::CustomProtocolAddress>(&url)) {
        return std::string(custom->url.href());
    }
    // std::get throws std::bad_variant_access if the variant holds any alternative other than
    // AppPath.
    const std::string& path = std::get<context::AppPath>(url).path;
    auto resolved = app_path_address(own_address, path);
    // The error names the path and the base address, followed by the URL library's own diagnostic.
    if (!resolved) {
        return base::fail("the start address, app path `" + path +
                          "`, cannot be resolved against " + std::string(own_address.href()) +
                          ": " + base::url::diagnostic(resolved.error()));
    }
    return std::move(resolved).value();
}

// Chooses where the web view keeps its data. The conflict and proxy checks come first, so a
// refused folder or proxy fails before any kind is chosen.
base::Result<WebProfile, std::string> web_profile(const WindowDefinition& definition,
                                                  const ProfileSources& sources) {
    WebProfile profile;
    // Uses the same message form as the refusal table, so every refusal reads alike.
    if (definition.incognito && definition.data_directory) {
        return base::fail(
            refused("dataDirectory", "a private (incognito) profile keeps nothing in a folder"));
    }
    // The scheme must be one the resolver knows: socks5 passes, while ftp is refused with its
    // scheme named in the error.
    if (definition.proxy_url) {
        const std::string_view scheme = definition.proxy_url->scheme();
        if (std::find(proxy_schemes.begin(), proxy_schemes.end(), scheme) == proxy_schemes.end()) {
            return base::fail(refused("proxyUrl",
                                      "the engine takes http, https and socks "
                                      "proxies, not " +
                                          std::string(scheme)));
        }
        profile.proxy = std::string(definition.proxy_url->href());
    }
    // Precedence is incognito, then automation, then an explicit data folder, then the folder
    // under the data home; when none applies, for example with an empty data home, the profile
    // keeps its default-constructed kind.
    if (definition.incognito) {
        profile.kind = WebProfile::Kind::ephemeral;
    } else if (sources.automation) {
        // A driven web view keeps nothing of the user's.
        profile.kind = WebProfile::Kind::engine_default;
    } else if (definition.data_directory) {
        profile.kind = WebProfile::Kind::folder;
        profile.folder = definition.data_directory->string();
    } else if (auto folder = profile_folder(sources.data_home, sources.identifier, false)) {
        profile.kind = WebProfile::Kind::folder;
        profile.folder = std::move(*folder);
    }
    return profile;
}

}  // namespace

// All checks run before any settings are built, and the first failure ends the call with nothing
// built.
base::Result<WindowSettings, std::string> window_settings(const WindowDefinition& definition,
                                                          const base::url::Url& own_address,
                                                          const ProfileSources& sources) {
    for (const Refusal& refusal : refusals) {
        if (refusal.departs(definition)) {
            return base::fail(refused(refusal.field, refusal.reason));
        }
    }
    // The address is resolved before the profile, so a bad start address is the error reported
    // even when the profile would also fail.
    auto address = resolve_start_address(definition.url, own_address);
    if (!address) {
        return base::fail(std::move(address).error());
    }
    auto profile = web_profile(definition, sources);
    if (!profile) {
        return base::fail(std::move(profile).error());
    }

    WindowSettings settings;
    settings.label = definition.label;
    settings.title = definition.title;
    // Positional, in SizeRequest's field order: width, height, the minimums, then the maximums.
    settings.size = {definition.width,      definition.height,    definition.min_width,
                     definition.min_height, definition.max_width, definition.max_height};
    // A position needs both coordinates; a definition that gives only one ends up with no
    // position.
    if (definition.x && definition.y) {
        settings.position = LogicalPoint{*definition.x, *definition.y};
    }
    settings.center = definition.center;
    // prevent_overflow holds either a margin or a flag: a margin keeps that much room free, true
    // keeps none, and false or absent leave fit_work_area unset.
    if (definition.prevent_overflow) {
        if (const auto* margin =
                std::get_if<context::OverflowMargin>(&*definition.prevent_overflow)) {
            settings.fit_work_area = WorkAreaMargin{static_cast<double>(margin->width),
                                                    static_cast<double>(margin->height)};
        } else if (std::get<bool>(*definition.prevent_overflow)) {
            settings.fit_work_area = WorkAreaMargin{};
        }
    }
    settings.decorated = definition.decorations;
    settings.resizable = definition.resizable;
    // Moving is always allowed; the other window-manager functions follow their own flags, and
    // resize follows resizable.
    settings.functions = {.resize = definition.resizable,
                          .move = true,
                          .minimize = definition.minimizable,
                          .maximize = definition.maximizable,
                          .close = definition.closable};
    settings.keep_above = definition.always_on_top;
    settings.keep_below = definition.always_on_bottom;
    settings.on_all_workspaces = definition.visible_on_all_workspaces;
    settings.skip_taskbar = definition.skip_taskbar;
    settings.accept_focus = definition.focusable;
    settings.show = definition.visible;
    // Activation needs visible as well as focus, so a hidden window is never asked to take focus.
    settings.activate = definition.visible && definition.focus;
    settings.maximize = definition.maximized;
    settings.fullscreen = definition.fullscreen;
    settings.transparent = definition.transparent;
    // Without a theme, prefer_dark_theme keeps its default; any theme other than dark sets it to
    // false.
    if (definition.theme) {
        settings.prefer_dark_theme = *definition.theme == context::Theme::dark;
    }
    settings.background_color = definition.background_color;
    settings.wm_class = definition.window_classname;
    settings.parent = definition.parent;

    settings.start_address = std::move(address).value();
    settings.user_agent = definition.user_agent;
    // The definition stores the opposite sense, so the flag is negated here.
    settings.javascript = !definition.javascript_disabled;
    settings.developer_extras = definition.devtools;
    settings.zoom_hotkeys = definition.zoom_hotkeys_enabled;
    settings.accept_drops = definition.drag_drop_enabled;
    settings.profile = std::move(profile).value();
    // allowLinkPreview, disableInputAccessoryView and generalAutofillEnabled
    // turn off what WebKitGTK does not have: either value is honoured as is.
    return settings;
}

// Gives the zoom level after one key press: one tenth up or down, rounded to tenths and held
// between 0.3 and 5.0. Reset returns 1.0 before any rounding or clamping.
double zoom_after(ZoomKey key, double current) {
    constexpr double step = 0.1;
    constexpr double smallest = 0.3;
    constexpr double largest = 5.0;
    double next = 1.0;
    switch (key) {
        case ZoomKey::zoom_in:
            next = current + step;
            break;
        case ZoomKey::zoom_out:
            next = current - step;
            break;
        case ZoomKey::reset:
            return 1.0;
    }
    // Whole steps, so that in and out again comes back to where it was.
    next = std::round(next * 10) / 10;
    // Example: 1.04 zoomed in is 1.14, rounded to 1.1; 4.96 zoomed in rounds to 5.1 and is clamped
    // to 5.0; 0.3 zoomed out gives 0.2, clamped to 0.3.
    return std::clamp(next, smallest, largest);
}

}  // namespace kestrovia::shell
