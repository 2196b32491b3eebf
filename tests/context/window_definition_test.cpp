/*
 * Checks WindowDefinition by turning every field into text with the describe overloads and
 * comparing whole records against the default_fields table. The default-constructed record must
 * match the table exactly. The main window must differ from it in exactly seven fields. Further
 * tests pin the main window's title bytes and its parsed dashboard address. They also check that
 * an address which does not parse makes base::guard report an error with a fixed message, and that
 * each enumeration's name table lines up with its members.
 */
#include "context/window_definition.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/fatal.hpp"
#include "context/build_settings.hpp"

namespace kestrovia::context {
namespace {

// Every field as text, so that a whole definition compares against a table.
std::string describe(bool flag) {
    // Booleans print as "set" or "unset", distinct from "absent" for an empty optional.
    return flag ? "set" : "unset";
}
// Default stream formatting drops a zero fraction, so 800.0 prints as "800" and 1360.0 as "1360".
std::string describe(double pixels) {
    std::ostringstream out;
    out << pixels;
    return out.str();
}
std::string describe(const std::string& text) {
    // The quotes set text apart from the fixed words such as "absent" or "set".
    return '"' + text + '"';
}
std::string describe(const base::url::Url& url) {
    return "url " + std::string(url.href());
}
std::string describe(const std::filesystem::path& path) {
    return "path " + path.string();
}
// Tries the address alternatives in turn; anything neither external nor custom-protocol is read as
// AppPath, and std::get throws if it is not.
std::string describe(const StartAddress& address) {
    if (const auto* external = std::get_if<ExternalAddress>(&address)) {
        return "external address " + std::string(external->url.href());
    }
    if (const auto* custom = std::get_if<CustomProtocolAddress>(&address)) {
        return "custom-protocol address " + std::string(custom->url.href());
    }
    return "app path " + describe(std::get<AppPath>(address).path);
}
// A rule is either a margin, printed as width x height, or a plain bool.
std::string describe(const OverflowRule& rule) {
    if (const auto* margin = std::get_if<OverflowMargin>(&rule)) {
        return "margin " + std::to_string(margin->width) + "x" + std::to_string(margin->height);
    }
    return describe(std::get<bool>(rule));
}
std::string describe(const LogicalPosition& p) {
    return describe(p.x) + "," + describe(p.y);
}
std::string describe(const Color& c) {
    return "rgba " + std::to_string(c.red) + "," + std::to_string(c.green) + "," +
           std::to_string(c.blue) + "," + std::to_string(c.alpha);
}
std::string describe(const WindowEffects& e) {
    // Only the number of effects is shown, so their contents do not take part in the comparison.
    return "effects of " + std::to_string(e.effects.size());
}
// Only the presence of the array is shown; its bytes are never compared.
std::string describe(const std::array<std::uint8_t, 16>&) {
    return "16 bytes";
}
// Uses the enumerator's value as an index into the name table, which holds only while enumerators
// run from zero in table order, as EnumerationMembersInOrder checks.
std::string describe(Theme v) {
    return std::string(theme_names[static_cast<std::size_t>(v)]);
}
std::string describe(TitleBarStyle v) {
    return std::string(title_bar_style_names[static_cast<std::size_t>(v)]);
}
std::string describe(BackgroundThrottling v) {
    return std::string(background_throttling_names[static_cast<std::size_t>(v)]);
}
std::string describe(ScrollBarStyle v) {
    return std::string(scroll_bar_style_names[static_cast<std::size_t>(v)]);
}
template <class T>
std::string describe(const std::optional<T>& value) {
    // An empty optional prints as "absent"; otherwise the value is described with the overload for
    // T.
    return value ? describe(*value) : "absent";
}

using Fields = std::vector<std::pair<std::string, std::string>>;

// The fields in declaration order: the binding does not compile unless the
// record has exactly these 61 members.
Fields fields(const WindowDefinition& d) {
    const auto& [label, create, url, user_agent, drag_drop_enabled, center, x, y, width, height,
                 min_width, min_height, max_width, max_height, prevent_overflow, resizable,
                 maximizable, minimizable, closable, title, fullscreen, focus, focusable,
                 transparent, maximized, visible, decorations, always_on_bottom, always_on_top,
                 visible_on_all_workspaces, content_protected, skip_taskbar, window_classname,
                 theme, title_bar_style, traffic_light_position, hidden_title, accept_first_mouse,
                 tabbing_identifier, additional_browser_args, shadow, window_effects, incognito,
                 parent, proxy_url, zoom_hotkeys_enabled, browser_extensions_enabled,
                 use_https_scheme, devtools, background_color, background_throttling,
                 javascript_disabled, allow_link_preview, disable_input_accessory_view,
                 data_directory, data_store_identifier, scroll_bar_style, activity_name,
                 created_by_activity_name, requested_by_scene_identifier,
                 general_autofill_enabled] = d;
    // The keys use camelCase spellings and follow the binding's order, so the vector compares
    // position by position with default_fields.
    return {
        {"label", describe(label)},
        {"create", describe(create)},
        {"url", describe(url)},
        {"userAgent", describe(user_agent)},
        {"dragDropEnabled", describe(drag_drop_enabled)},
        {"center", describe(center)},
        {"x", describe(x)},
        {"y", describe(y)},
        {"width", describe(width)},
        {"height", describe(height)},
        {"minWidth", describe(min_width)},
        {"minHeight", describe(min_height)},
        {"maxWidth", describe(max_width)},
        {"maxHeight", describe(max_height)},
        {"preventOverflow", describe(prevent_overflow)},
        {"resizable", describe(resizable)},
        {"maximizable", describe(maximizable)},
        {"minimizable", describe(minimizable)},
        {"closable", describe(closable)},
        {"title", describe(title)},
        {"fullscreen", describe(fullscreen)},
        {"focus", describe(focus)},
        {"focusable", describe(focusable)},
        {"transparent", describe(transparent)},
        {"maximized", describe(maximized)},
        {"visible", describe(visible)},
        {"decorations", describe(decorations)},
        {"alwaysOnBottom", describe(always_on_bottom)},
        {"alwaysOnTop", describe(always_on_top)},
        {"visibleOnAllWorkspaces", describe(visible_on_all_workspaces)},
        {"contentProtected", describe(content_protected)},
        {"skipTaskbar", describe(skip_taskbar)},
        {"windowClassname", describe(window_classname)},
        {"theme", describe(theme)},
        {"titleBarStyle", describe(title_bar_style)},
        {"trafficLightPosition", describe(traffic_light_position)},
        {"hiddenTitle", describe(hidden_title)},
        {"acceptFirstMouse", describe(accept_first_mouse)},
        {"tabbingIdentifier", describe(tabbing_identifier)},
        {"additionalBrowserArgs", describe(additional_browser_args)},
        {"shadow", describe(shadow)},
        {"windowEffects", describe(window_effects)},
        {"incognito", describe(incognito)},
        {"parent", describe(parent)},
        {"proxyUrl", describe(proxy_url)},
        {"zoomHotkeysEnabled", describe(zoom_hotkeys_enabled)},
        {"browserExtensionsEnabled", describe(browser_extensions_enabled)},
        {"useHttpsScheme", describe(use_https_scheme)},
        {"devtools", describe(devtools)},
        {"backgroundColor", describe(background_color)},
        {"backgroundThrottling", describe(background_throttling)},
        {"javascriptDisabled", describe(javascript_disabled)},
        {"allowLinkPreview", describe(allow_link_preview)},
        {"disableInputAccessoryView", describe(disable_input_accessory_view)},
        {"dataDirectory", describe(data_directory)},
        {"dataStoreIdentifier", describe(data_store_identifier)},
        {"scrollBarStyle", describe(scroll_bar_style)},
        {"activityName", describe(activity_name)},
        {"createdByActivityName", describe(created_by_activity_name)},
        {"requestedBySceneIdentifier", describe(requested_by_scene_identifier)},
        {"generalAutofillEnabled", describe(general_autofill_enabled)},
    };
}

// The shell's defaults, field by field in order.
const Fields default_fields = {
    {"label", "\"main\""},
    {"create", "set"},
    {"url", "app path \"index.html\""},
    {"userAgent", "absent"},
    {"dragDropEnabled", "set"},
    {"center", "unset"},
    {"x", "absent"},
    {"y", "absent"},
    {"width", "800"},
    {"height", "600"},
    {"minWidth", "absent"},
    {"minHeight", "absent"},
    {"maxWidth", "absent"},
    {"maxHeight", "absent"},
    {"preventOverflow", "absent"},
    {"resizable", "set"},
    {"maximizable", "set"},
    {"minimizable", "set"},
    {"closable", "set"},
    {"title", "\"Kestrovia\""},
    {"fullscreen", "unset"},
    {"focus", "set"},
    {"focusable", "set"},
    {"transparent", "unset"},
    {"maximized", "unset"},
    {"visible", "set"},
    {"decorations", "set"},
    {"alwaysOnBottom", "unset"},
    {"alwaysOnTop", "unset"},
    {"visibleOnAllWorkspaces", "unset"},
    {"contentProtected", "unset"},
    {"skipTaskbar", "unset"},
    {"windowClassname", "absent"},
    {"theme", "absent"},
    {"titleBarStyle", "visible"},
    {"trafficLightPosition", "absent"},
    {"hiddenTitle", "unset"},
    {"acceptFirstMouse", "unset"},
    {"tabbingIdentifier", "absent"},
    {"additionalBrowserArgs", "absent"},
    {"shadow", "set"},
    {"windowEffects", "absent"},
    {"incognito", "unset"},
    {"parent", "absent"},
    {"proxyUrl", "absent"},
    {"zoomHotkeysEnabled", "unset"},
    {"browserExtensionsEnabled", "unset"},
    {"useHttpsScheme", "unset"},
    {"devtools", "absent"},
    {"backgroundColor", "absent"},
    {"backgroundThrottling", "absent"},
    {"javascriptDisabled", "unset"},
    {"allowLinkPreview", "set"},
    {"disableInputAccessoryView", "unset"},
    {"dataDirectory", "absent"},
    {"dataStoreIdentifier", "absent"},
    {"scrollBarStyle", "default"},
    {"activityName", "absent"},
    {"createdByActivityName", "absent"},
    {"requestedBySceneIdentifier", "absent"},
    {"generalAutofillEnabled", "set"},
};

TEST(WindowDefinition, DefaultConstructedHoldsTheShellsDefaults) {
    // 61 rows, the same count the binding requires, so every member has a row in the table.
    ASSERT_EQ(default_fields.size(), 61u);
    // Vector equality compares both the order and each name and value, and gtest prints both sides
    // on a mismatch.
    EXPECT_EQ(fields(WindowDefinition{}), default_fields);
}

TEST(WindowDefinition, MainWindowSetsSevenFieldsAndKeepsTheRest) {
    // The expected href assumes that dashboard_address parses to https on this host with the path
    // /dashboard and no port.
    const std::string address =
        "https://" + std::string(build_settings::dashboard_host) + "/dashboard";
    const std::map<std::string, std::string> own_values = {
        {"url", "external address " + address},
        {"center", "set"},
        {"width", "1360"},
        {"height", "860"},
        {"minWidth", "960"},
        {"minHeight", "640"},
        {"title", "\"Kestrovia \u2013 KI-Telefonzentrale\""},
    };
    // Starts from the defaults and overwrites only the seven keys, so any other field the main
    // window changes fails the comparison.
    Fields expected = default_fields;
    for (auto& [key, value] : expected) {
        if (const auto own = own_values.find(key); own != own_values.end()) {
            value = own->second;
        }
    }
    EXPECT_EQ(fields(make_main_window_definition(build_settings::dashboard_address)), expected);
}

TEST(WindowDefinition, MainWindowTitleAndAddress) {
    const WindowDefinition main = make_main_window_definition(build_settings::dashboard_address);

    EXPECT_EQ(main.title, "Kestrovia \xE2\x80\x93 KI-Telefonzentrale");
    EXPECT_EQ(main.title.size(), 32u);
    // Skips UTF-8 continuation bytes: the one escaped three-byte sequence counts once, so 32 bytes
    // give 30 characters.
    std::size_t characters = 0;
    for (const char byte : main.title) {
        characters += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    }
    EXPECT_EQ(characters, 30u);

    const auto* external = std::get_if<ExternalAddress>(&main.url);
    ASSERT_NE(external, nullptr);
    EXPECT_EQ(external->url.scheme(), "https");
    EXPECT_EQ(external->url.hostname(), build_settings::dashboard_host);
    // The address names no port, so port_number is empty.
    EXPECT_EQ(external->url.port_number(), std::nullopt);
    EXPECT_EQ(external->url.pathname(), "/dashboard");
    EXPECT_FALSE(external->url.has_query());
    EXPECT_FALSE(external->url.has_fragment());
}

TEST(WindowDefinition, AddressThatDoesNotParseIsFatal) {
    struct Case {
        std::string_view address;
        std::string message;
    };
    for (const Case& c : {
             // The first address has no scheme, so it parses as a relative URL with no base. The
             // second has port 99999, above the 16-bit port range.
             Case{"app.kestrovia.de/dashboard",
                  "an operation gave an error where a value was required: "
                  "relative URL without a base"},
             Case{"https://app.kestrovia.de:99999/dashboard",
                  "an operation gave an error where a value was required: "
                  "port number out of range"},
         }) {
        // base::guard runs the call and gives back a result that tests false and carries an error
        // when the call fails; the message is compared in full.
        const auto made = base::guard([&] { return make_main_window_definition(c.address); });
        ASSERT_FALSE(made) << c.address;
        EXPECT_EQ(made.error().message, c.message);
    }
}

// The members' names at their values, in the order of the enumerations.
TEST(WindowDefinition, EnumerationMembersInOrder) {
    // effect_names must hold all 27 names in enumerator order.
    EXPECT_THAT(effect_names,
                testing::ElementsAre(
                    "appearanceBased", "light", "dark", "mediumLight", "ultraDark", "titlebar",
                    "selection", "menu", "popover", "sidebar", "headerView", "sheet",
                    "windowBackground", "hudWindow", "fullScreenUI", "tooltip", "contentBackground",
                    "underWindowBackground", "underPageBackground", "mica", "micaDark", "micaLight",
                    "tabbed", "tabbedDark", "tabbedLight", "blur", "acrylic"));
    // Indexing by a middle member and by the last one confirms that the enumerator values match
    // the table positions.
    EXPECT_EQ(effect_names[static_cast<std::size_t>(Effect::under_page_background)],
              "underPageBackground");
    EXPECT_EQ(effect_names[static_cast<std::size_t>(Effect::acrylic)], "acrylic");

    EXPECT_THAT(effect_state_names,
                testing::ElementsAre("followsWindowActiveState", "active", "inactive"));
    EXPECT_EQ(effect_state_names[static_cast<std::size_t>(EffectState::inactive)], "inactive");
    EXPECT_THAT(theme_names, testing::ElementsAre("light", "dark"));
    EXPECT_EQ(theme_names[static_cast<std::size_t>(Theme::dark)], "dark");
    EXPECT_THAT(title_bar_style_names, testing::ElementsAre("visible", "transparent", "overlay"));
    EXPECT_EQ(title_bar_style_names[static_cast<std::size_t>(TitleBarStyle::overlay)], "overlay");
    EXPECT_THAT(background_throttling_names,
                testing::ElementsAre("disabled", "suspend", "throttle"));
    // The cast index must land on the name of the same member; a reordered enumeration or table
    // shows here.
    EXPECT_EQ(background_throttling_names[static_cast<std::size_t>(BackgroundThrottling::throttle)],
              "throttle");
    EXPECT_THAT(scroll_bar_style_names, testing::ElementsAre("default", "fluentOverlay"));
    EXPECT_EQ(scroll_bar_style_names[static_cast<std::size_t>(ScrollBarStyle::fluent_overlay)],
              "fluentOverlay");
}

}  // namespace
}  // namespace kestrovia::context
