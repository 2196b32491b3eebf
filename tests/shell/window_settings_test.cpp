/*
 * Tests window_settings, which maps a window definition, the app origin and the profile sources
 * either to the settings a window is built with or to an error text. A default-built definition is
 * changed one field at a time and the result is checked field by field. Settings with no
 * counterpart in WebKitGTK must leave every field at its default, and ones this platform cannot
 * honour must be refused with a message naming the setting. zoom_after is tested at the end.
 */
#include "shell/window_settings.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <tuple>
#include <utility>

namespace kestrovia::shell {
namespace {

using context::WindowDefinition;

// Data home, application identifier and the automation switch, here off, so the profile is a
// folder under the data home.
const ProfileSources user_sources{"/home/a/.local/share", "de.kestrovia.desktop", false};

// Parses text into a URL, recording a test failure that names the text when parsing fails.
base::url::Url url(std::string_view text) {
    auto parsed = base::url::parse(text);
    EXPECT_TRUE(parsed) << text;
    return std::move(parsed).value();
}

// Built once on first call and reused as the origin that most tests resolve definitions against.
const base::url::Url& app_origin() {
    static const base::url::Url own = url("kestrovia://localhost/");
    return own;
}

// On an error the message is recorded and a default-built WindowSettings is returned, so the
// case's own checks still run and fail instead of the test aborting.
WindowSettings settings_for(const WindowDefinition& definition,
                            const ProfileSources& sources = user_sources) {
    auto settings = window_settings(definition, app_origin(), sources);
    EXPECT_TRUE(settings) << settings.error();
    return settings ? std::move(settings).value() : WindowSettings{};
}

// Checks every field the main window definition produces, so any default that shifts is caught;
// the profile is the data home joined with the identifier.
TEST(WindowSettings, ThisProgramsWindowPassesWhole) {
    const WindowSettings got =
        settings_for(context::make_main_window_definition("https://app.kestrovia.de/dashboard"));

    EXPECT_EQ(got.label, "main");
    EXPECT_EQ(got.title, "Kestrovia \u2013 KI-Telefonzentrale");
    EXPECT_EQ(got.start_address, "https://app.kestrovia.de/dashboard");
    EXPECT_EQ(got.size.width, 1360);
    EXPECT_EQ(got.size.height, 860);
    EXPECT_EQ(got.size.min_width, 960);
    EXPECT_EQ(got.size.min_height, 640);
    EXPECT_EQ(got.size.max_width, std::nullopt);
    EXPECT_EQ(got.size.max_height, std::nullopt);
    EXPECT_TRUE(got.center);
    EXPECT_FALSE(got.position);
    EXPECT_FALSE(got.fit_work_area);
    EXPECT_TRUE(got.decorated);
    EXPECT_TRUE(got.resizable);
    EXPECT_EQ(got.functions, WindowFunctions{});
    EXPECT_FALSE(got.keep_above);
    EXPECT_FALSE(got.keep_below);
    EXPECT_FALSE(got.on_all_workspaces);
    EXPECT_FALSE(got.skip_taskbar);
    EXPECT_TRUE(got.accept_focus);
    EXPECT_TRUE(got.show);
    EXPECT_TRUE(got.activate);
    EXPECT_FALSE(got.maximize);
    EXPECT_FALSE(got.fullscreen);
    EXPECT_FALSE(got.transparent);
    EXPECT_EQ(got.prefer_dark_theme, std::nullopt);
    EXPECT_FALSE(got.background_color);
    EXPECT_EQ(got.wm_class, std::nullopt);
    EXPECT_EQ(got.parent, std::nullopt);
    EXPECT_EQ(got.user_agent, std::nullopt);
    EXPECT_TRUE(got.javascript);
    EXPECT_EQ(got.developer_extras, std::nullopt);
    EXPECT_FALSE(got.zoom_hotkeys);
    EXPECT_TRUE(got.accept_drops);
    EXPECT_EQ(got.profile, (WebProfile{WebProfile::Kind::folder,
                                       "/home/a/.local/share/de.kestrovia.desktop", std::nullopt}));
}

// Each case changes one field of a default definition, and a predicate checks where it lands,
// including the fields it must leave alone.
TEST(WindowSettings, EverySettingReachesItsPlace) {
    struct Case {
        const char* name;
        std::function<void(WindowDefinition&)> change;
        std::function<bool(const WindowSettings&)> holds;
    };
    // focus false still shows the window without activating it, focusable false refuses focus yet
    // still activates, and visible false does neither; decorations false keeps every window
    // function.
    const Case cases[] = {
        {"alwaysOnTop keeps it above, not below",
         [](WindowDefinition& d) { d.always_on_top = true; },
         [](const WindowSettings& s) { return s.keep_above && !s.keep_below; }},
        {"alwaysOnBottom keeps it below, not above",
         [](WindowDefinition& d) { d.always_on_bottom = true; },
         [](const WindowSettings& s) { return s.keep_below && !s.keep_above; }},
        {"focus unset: shown, not activated", [](WindowDefinition& d) { d.focus = false; },
         [](const WindowSettings& s) { return s.show && !s.activate && s.accept_focus; }},
        {"focusable unset", [](WindowDefinition& d) { d.focusable = false; },
         [](const WindowSettings& s) { return !s.accept_focus && s.activate; }},
        {"visible unset: neither shown nor activated",
         [](WindowDefinition& d) { d.visible = false; },
         [](const WindowSettings& s) { return !s.show && !s.activate; }},
        {"decorations unset", [](WindowDefinition& d) { d.decorations = false; },
         [](const WindowSettings& s) { return !s.decorated && s.functions == WindowFunctions{}; }},
        {"resizable unset: no resizing function either",
         [](WindowDefinition& d) { d.resizable = false; },
         [](const WindowSettings& s) {
             // Turning off resizing also drops the resize function, while the other functions stay
             // on.
             return !s.resizable && s.functions == WindowFunctions{.resize = false};
         }},
        {"maximizable unset", [](WindowDefinition& d) { d.maximizable = false; },
         [](const WindowSettings& s) {
             // Without maximizing the window stays resizable; only the maximize function goes.
             return s.resizable && s.functions == WindowFunctions{.maximize = false};
         }},
        {"minimizable unset", [](WindowDefinition& d) { d.minimizable = false; },
         [](const WindowSettings& s) { return s.functions == WindowFunctions{.minimize = false}; }},
        {"closable unset", [](WindowDefinition& d) { d.closable = false; },
         [](const WindowSettings& s) { return s.functions == WindowFunctions{.close = false}; }},
        {"visibleOnAllWorkspaces", [](WindowDefinition& d) { d.visible_on_all_workspaces = true; },
         [](const WindowSettings& s) { return s.on_all_workspaces; }},
        {"skipTaskbar", [](WindowDefinition& d) { d.skip_taskbar = true; },
         [](const WindowSettings& s) { return s.skip_taskbar; }},
        {"maximized and fullscreen",
         [](WindowDefinition& d) {
             d.maximized = true;
             d.fullscreen = true;
         },
         [](const WindowSettings& s) { return s.maximize && s.fullscreen; }},
        {"transparent", [](WindowDefinition& d) { d.transparent = true; },
         [](const WindowSettings& s) { return s.transparent; }},
        {"theme dark", [](WindowDefinition& d) { d.theme = context::Theme::dark; },
         [](const WindowSettings& s) { return s.prefer_dark_theme == true; }},
        {"theme light", [](WindowDefinition& d) { d.theme = context::Theme::light; },
         [](const WindowSettings& s) { return s.prefer_dark_theme == false; }},
        {"backgroundColor",
         [](WindowDefinition& d) {
             // Channels given in the order red, green, blue, alpha must come through unchanged.
             d.background_color = context::Color{1, 2, 3, 4};
         },
         [](const WindowSettings& s) {
             return s.background_color && s.background_color->red == 1 &&
                    s.background_color->green == 2 && s.background_color->blue == 3 &&
                    s.background_color->alpha == 4;
         }},
        {"windowClassname", [](WindowDefinition& d) { d.window_classname = "kestrovia-test"; },
         [](const WindowSettings& s) { return s.wm_class == "kestrovia-test"; }},
        {"parent", [](WindowDefinition& d) { d.parent = "owner"; },
         [](const WindowSettings& s) { return s.parent == "owner"; }},
        {"a position needs both coordinates",
         [](WindowDefinition& d) {
             // Both coordinates set give a position; the next case shows that x alone gives none.
             d.x = 10;
             d.y = 20;
         },
         [](const WindowSettings& s) {
             return s.position == LogicalPoint{10, 20};
         }},
        {"only x: no position", [](WindowDefinition& d) { d.x = 10; },
         [](const WindowSettings& s) { return !s.position; }},
        {"preventOverflow as a flag",
         [](WindowDefinition& d) { d.prevent_overflow = context::OverflowRule{true}; },
         [](const WindowSettings& s) {
             // A true flag asks for fitting with a zero margin; false, in the next case, asks for
             // none.
             return s.fit_work_area && s.fit_work_area->width == 0 && s.fit_work_area->height == 0;
         }},
        {"preventOverflow unset as a flag",
         [](WindowDefinition& d) { d.prevent_overflow = context::OverflowRule{false}; },
         [](const WindowSettings& s) { return !s.fit_work_area; }},
        {"preventOverflow with a margin",
         [](WindowDefinition& d) {
             // A margin asks for fitting and is passed on as width and height.
             d.prevent_overflow = context::OverflowMargin{40, 30};
         },
         [](const WindowSettings& s) {
             return s.fit_work_area && s.fit_work_area->width == 40 &&
                    s.fit_work_area->height == 30;
         }},
        {"zoomHotkeysEnabled", [](WindowDefinition& d) { d.zoom_hotkeys_enabled = true; },
         [](const WindowSettings& s) { return s.zoom_hotkeys; }},
        {"dragDropEnabled unset", [](WindowDefinition& d) { d.drag_drop_enabled = false; },
         [](const WindowSettings& s) { return !s.accept_drops; }},
        {"javascriptDisabled, devtools, userAgent",
         [](WindowDefinition& d) {
             d.javascript_disabled = true;
             d.devtools = false;
             d.user_agent = "agent";
         },
         [](const WindowSettings& s) {
             // javascript is the inverse of javascriptDisabled; devtools false arrives as an
             // explicit false, not nullopt.
             return !s.javascript && s.developer_extras == false && s.user_agent == "agent";
         }},
        {"incognito: an ephemeral profile", [](WindowDefinition& d) { d.incognito = true; },
         [](const WindowSettings& s) {
             // An ephemeral profile carries an empty path and no proxy.
             return s.profile == WebProfile{WebProfile::Kind::ephemeral, "", std::nullopt};
         }},
        {"dataDirectory: that folder", [](WindowDefinition& d) { d.data_directory = "/srv/p"; },
         [](const WindowSettings& s) {
             return s.profile == WebProfile{WebProfile::Kind::folder, "/srv/p", std::nullopt};
         }},
        {"proxyUrl: the engine's proxy",
         [](WindowDefinition& d) { d.proxy_url = url("socks5://127.0.0.1:1080"); },
         [](const WindowSettings& s) {
             // A socks5 proxy is accepted and kept in its text form on the folder profile.
             return s.profile.kind == WebProfile::Kind::folder &&
                    s.profile.proxy == "socks5://127.0.0.1:1080";
         }},
        {"incognito with a proxy",
         [](WindowDefinition& d) {
             d.incognito = true;
             d.proxy_url = url("http://proxy.example:3128/");
         },
         [](const WindowSettings& s) {
             // Incognito and a proxy combine: the profile is ephemeral, with the proxy written out
             // including its trailing slash.
             return s.profile ==
                    WebProfile{WebProfile::Kind::ephemeral, "", "http://proxy.example:3128/"};
         }},
    };
    // Each case starts from a fresh default definition, so changes never carry over between cases.
    for (const Case& c : cases) {
        WindowDefinition definition;
        c.change(definition);
        EXPECT_TRUE(c.holds(settings_for(definition))) << c.name;
    }
}

// Every field of the settings, so that two of them compare whole. The binding
// names each member: one added to the record stops this compiling until it
// is listed here too.
auto every_field(const WindowSettings& s) {
    const auto& [label, title, size, position, center, fit_work_area, decorated, resizable,
                 functions, keep_above, keep_below, on_all_workspaces, skip_taskbar, accept_focus,
                 show, activate, maximize, fullscreen, transparent, prefer_dark_theme,
                 background_color, wm_class, parent, start_address, user_agent, javascript,
                 developer_extras, zoom_hotkeys, accept_drops, profile] = s;
    // The margin and colour are copied into a pair and a tuple, which compare by value, so the
    // whole tuple below can be compared with ==.
    std::optional<std::pair<double, double>> margin;
    if (fit_work_area) {
        margin = std::pair(fit_work_area->width, fit_work_area->height);
    }
    std::optional<std::tuple<std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t>> colour;
    if (background_color) {
        colour = std::tuple(background_color->red, background_color->green, background_color->blue,
                            background_color->alpha);
    }
    // The size is spread into its six parts so that each part compares on its own.
    return std::tuple(label, title, size.width, size.height, size.min_width, size.min_height,
                      size.max_width, size.max_height, position, center, margin, decorated,
                      resizable, functions, keep_above, keep_below, on_all_workspaces, skip_taskbar,
                      accept_focus, show, activate, maximize, fullscreen, transparent,
                      prefer_dark_theme, colour, wm_class, parent, start_address, user_agent,
                      javascript, developer_extras, zoom_hotkeys, accept_drops, profile);
}

// One window setting changed from its default.
struct SettingChange {
    // Setting name as it appears in the expected error messages and in failure output.
    const char* field;
    std::function<void(WindowDefinition&)> change;
};

TEST(WindowSettings, WhatWebKitGtkDoesNotHaveIsAcceptedAndChangesNothing) {
    // Each of them turns off something WebKitGTK does not have at all.
    const SettingChange cases[] = {
        {"allowLinkPreview", [](WindowDefinition& d) { d.allow_link_preview = false; }},
        {"disableInputAccessoryView",
         [](WindowDefinition& d) { d.disable_input_accessory_view = true; }},
        {"generalAutofillEnabled", [](WindowDefinition& d) { d.general_autofill_enabled = false; }},
    };
    // The baseline is the result for an untouched definition; each case must match it in every
    // field.
    const auto defaults = every_field(settings_for(WindowDefinition{}));
    for (const SettingChange& c : cases) {
        WindowDefinition definition;
        c.change(definition);
        auto got = window_settings(definition, app_origin(), user_sources);
        // Stops this test at the first refusal, before *got is read.
        ASSERT_TRUE(got) << c.field << ": " << got.error();
        EXPECT_TRUE(every_field(*got) == defaults) << c.field;
    }
}

TEST(WindowSettings, StartAddressesOfEachKind) {
    WindowDefinition definition;
    // The default app path index.html is resolved against the app origin; custom-protocol and
    // external addresses pass through as written, query included.
    EXPECT_EQ(settings_for(definition).start_address, "kestrovia://localhost/index.html");
    definition.url = context::CustomProtocolAddress{url("kestrovia-extra://page/a")};
    EXPECT_EQ(settings_for(definition).start_address, "kestrovia-extra://page/a");
    definition.url = context::ExternalAddress{url("https://example.org/x?y")};
    EXPECT_EQ(settings_for(definition).start_address, "https://example.org/x?y");
}

TEST(WindowSettings, AnAppPathThatCannotBeResolvedIsRefused) {
    const base::url::Url opaque = url("mailto:someone@example.org");
    // A mailto origin is opaque, so the relative app path cannot be resolved against it and the
    // call must fail.
    auto got = window_settings(WindowDefinition{}, opaque, user_sources);
    ASSERT_FALSE(got);
    // rfind with position 0 only matches at the start, so this checks that the message begins with
    // this text and allows any reason after the colon.
    EXPECT_EQ(got.error().rfind("the start address, app path `index.html`, cannot be resolved "
                                "against mailto:someone@example.org: ",
                                0),
              0U)
        << got.error();
}

TEST(WindowSettings, ProfileFollowsTheAutomationSwitchAndTheDataHome) {
    const ProfileSources automated{"/home/a/.local/share", "de.kestrovia.desktop", true};
    // With automation on, the data home is ignored and the default profile results, while
    // incognito still makes an ephemeral one; an empty data home also gives the default profile.
    EXPECT_EQ(settings_for(WindowDefinition{}, automated).profile, WebProfile{});
    WindowDefinition private_window;
    private_window.incognito = true;
    EXPECT_EQ(settings_for(private_window, automated).profile.kind, WebProfile::Kind::ephemeral);
    EXPECT_EQ(
        settings_for(WindowDefinition{}, ProfileSources{"", "de.kestrovia.desktop", false}).profile,
        WebProfile{});
}

TEST(WindowSettings, WhatThisPlatformCannotDoIsRefusedByName) {
    // Each setting here is given a non-default value. Even an empty string is refused, so being
    // set is what matters. titleBarStyle is listed for two values, and an ftp proxy is refused
    // where socks5 and http are kept.
    const SettingChange cases[] = {
        {"contentProtected", [](WindowDefinition& d) { d.content_protected = true; }},
        {"titleBarStyle",
         [](WindowDefinition& d) { d.title_bar_style = context::TitleBarStyle::overlay; }},
        {"titleBarStyle",
         [](WindowDefinition& d) { d.title_bar_style = context::TitleBarStyle::transparent; }},
        {"trafficLightPosition",
         [](WindowDefinition& d) { d.traffic_light_position = context::LogicalPosition{}; }},
        {"hiddenTitle", [](WindowDefinition& d) { d.hidden_title = true; }},
        {"acceptFirstMouse", [](WindowDefinition& d) { d.accept_first_mouse = true; }},
        {"tabbingIdentifier", [](WindowDefinition& d) { d.tabbing_identifier = ""; }},
        {"additionalBrowserArgs", [](WindowDefinition& d) { d.additional_browser_args = ""; }},
        {"shadow", [](WindowDefinition& d) { d.shadow = false; }},
        {"windowEffects", [](WindowDefinition& d) { d.window_effects = context::WindowEffects{}; }},
        {"browserExtensionsEnabled",
         [](WindowDefinition& d) { d.browser_extensions_enabled = true; }},
        {"useHttpsScheme", [](WindowDefinition& d) { d.use_https_scheme = true; }},
        {"backgroundThrottling",
         [](WindowDefinition& d) {
             d.background_throttling = context::BackgroundThrottling::disabled;
         }},
        {"dataStoreIdentifier",
         [](WindowDefinition& d) { d.data_store_identifier = std::array<std::uint8_t, 16>{}; }},
        {"scrollBarStyle",
         [](WindowDefinition& d) { d.scroll_bar_style = context::ScrollBarStyle::fluent_overlay; }},
        {"activityName", [](WindowDefinition& d) { d.activity_name = "a"; }},
        {"createdByActivityName", [](WindowDefinition& d) { d.created_by_activity_name = "a"; }},
        {"requestedBySceneIdentifier",
         [](WindowDefinition& d) { d.requested_by_scene_identifier = "s"; }},
        {"proxyUrl", [](WindowDefinition& d) { d.proxy_url = url("ftp://127.0.0.1:21/"); }},
        {"dataDirectory",
         [](WindowDefinition& d) {
             // An incognito window with its own data directory is refused under the dataDirectory
             // name.
             d.incognito = true;
             d.data_directory = "/srv/p";
         }},
    };
    for (const SettingChange& c : cases) {
        WindowDefinition definition;
        c.change(definition);
        auto got = window_settings(definition, app_origin(), user_sources);
        ASSERT_FALSE(got) << c.field;
        const std::string named =
            std::string("the window setting `") + c.field + "` cannot be honoured here: ";
        // The message must begin with the setting's name in this fixed form.
        EXPECT_EQ(got.error().rfind(named, 0), 0U) << got.error();
        // Being longer than the prefix means a reason follows the colon.
        EXPECT_GT(got.error().size(), named.size()) << c.field;
    }
}

TEST(ZoomAfter, StepsByTenPercentWithinItsBounds) {
    struct Case {
        ZoomKey key;
        double current;
        double expected;
    };
    // From 1.0 a step in or out gives 1.1 or 0.9, and reset returns 1.0. At 0.3 zooming out and at
    // 5.0 zooming in change nothing. From 1.25 zooming in gives 1.4, not 1.35, so the step does
    // not simply add to the current level.
    const Case cases[] = {
        {ZoomKey::zoom_in, 1.0, 1.1}, {ZoomKey::zoom_out, 1.0, 0.9}, {ZoomKey::zoom_out, 0.3, 0.3},
        {ZoomKey::zoom_in, 5.0, 5.0}, {ZoomKey::zoom_in, 1.25, 1.4}, {ZoomKey::reset, 2.7, 1.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(zoom_after(c.key, c.current), c.expected)
            << static_cast<int>(c.key) << " from " << c.current;
    }
    // Seven steps in and seven out must land exactly on 1.0 under EXPECT_DOUBLE_EQ, so rounding
    // error must not build up across steps.
    double level = 1.0;
    for (int i = 0; i < 7; ++i) {
        level = zoom_after(ZoomKey::zoom_in, level);
    }
    for (int i = 0; i < 7; ++i) {
        level = zoom_after(ZoomKey::zoom_out, level);
    }
    EXPECT_DOUBLE_EQ(level, 1.0);
}

}  // namespace
}  // namespace kestrovia::shell
