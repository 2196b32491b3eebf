/*
 * Builds the catalogue of plugin permissions from the constant tables in this file. For each of
 * the ten tables it makes one manifest: a default set whose members name either the "allow-"
 * permissions of listed commands or other plugins' default sets, plus one "allow-" and one "deny-"
 * permission per command. Identifiers are formed by putting a prefix before the command and
 * turning its underscores into hyphens. Every call builds a fresh catalogue and shares no state,
 * and manifest_tables exposes the same tables to other code.
 */
#include "context/permission_catalogue.hpp"

#include <algorithm>
#include <string>
#include <utility>

namespace kestrovia::context {
namespace {

using std::string_view_literals::operator""sv;

// Each plugin's commands in ascending byte order, then its default set in the
// order it is stored in.

// The core has no commands; its default set names the plugins' default sets.
constexpr std::string_view core_default[] = {
    "core:path",  "core:event",     "core:window", "core:webview", "core:app",
    "core:image", "core:resources", "core:menu",   "core:tray",
};

// Byte order puts "app_hide" before "app_show" because 'h' < 's', and puts both before
// "bundle_type".
constexpr std::string_view app_commands[] = {
    "app_hide",
    "app_show",
    "bundle_type",
    "default_window_icon",
    "fetch_data_store_identifiers",
    "identifier",
    "name",
    "register_listener",
    "remove_data_store",
    "remove_listener",
    "set_app_theme",
    "set_dock_visibility",
    "shell_version",
    "supports_multiple_windows",
    "version",
};
// Each name here becomes a member such as "allow-version" or "allow-shell-version" in the default
// set.
constexpr std::string_view app_default[] = {
    "version",         "name",
    "shell_version",   "identifier",
    "bundle_type",     "register_listener",
    "remove_listener", "supports_multiple_windows",
};

// Each command gives two permissions, for example "allow-emit-to" and "deny-emit-to".
constexpr std::string_view event_commands[] = {"emit", "emit_to", "listen", "unlisten"};
constexpr std::string_view event_default[] = {"listen", "unlisten", "emit", "emit_to"};

// "new" sorts after "from_path" and before "rgba" by its first byte.
constexpr std::string_view image_commands[] = {"from_bytes", "from_path", "new", "rgba", "size"};
constexpr std::string_view image_default[] = {"new", "from_bytes", "from_path", "rgba", "size"};

constexpr std::string_view menu_commands[] = {
    "append",
    "create_default",
    "get",
    "insert",
    "is_checked",
    "is_enabled",
    "items",
    "new",
    "popup",
    "prepend",
    "remove",
    "remove_at",
    "set_accelerator",
    "set_as_app_menu",
    "set_as_help_menu_for_nsapp",
    "set_as_window_menu",
    "set_as_windows_menu_for_nsapp",
    "set_checked",
    "set_enabled",
    "set_icon",
    "set_text",
    "text",
};
constexpr std::string_view menu_default[] = {
    "new",
    "append",
    "prepend",
    "insert",
    "remove",
    "remove_at",
    "items",
    "get",
    "popup",
    "create_default",
    "set_as_app_menu",
    "set_as_window_menu",
    "text",
    "set_text",
    "is_enabled",
    "set_enabled",
    "set_accelerator",
    "set_as_windows_menu_for_nsapp",
    "set_as_help_menu_for_nsapp",
    "is_checked",
    "set_checked",
    "set_icon",
};

constexpr std::string_view path_commands[] = {
    "basename", "dirname",   "extname", "is_absolute",
    "join",     "normalize", "resolve", "resolve_directory",
};
constexpr std::string_view path_default[] = {
    "resolve_directory", "resolve", "normalize", "join",
    "dirname",           "extname", "basename",  "is_absolute",
};

// With a single command, the sorted list and the default set coincide.
constexpr std::string_view resources_commands[] = {"close"};
constexpr std::string_view resources_default[] = {"close"};

constexpr std::string_view tray_commands[] = {
    "get_by_id",
    "new",
    "remove_by_id",
    "set_icon",
    "set_icon_as_template",
    "set_icon_with_as_template",
    "set_menu",
    "set_show_menu_on_left_click",
    "set_temp_dir_path",
    "set_title",
    "set_tooltip",
    "set_visible",
};
constexpr std::string_view tray_default[] = {
    "new",
    "get_by_id",
    "remove_by_id",
    "set_icon",
    "set_menu",
    "set_tooltip",
    "set_title",
    "set_visible",
    "set_temp_dir_path",
    "set_icon_as_template",
    "set_icon_with_as_template",
    "set_show_menu_on_left_click",
};

constexpr std::string_view webview_commands[] = {
    "clear_all_browsing_data",
    "create_webview",
    "create_webview_window",
    "get_all_webviews",
    "internal_toggle_devtools",
    "print",
    "reparent",
    "set_webview_auto_resize",
    "set_webview_background_color",
    "set_webview_focus",
    "set_webview_position",
    "set_webview_size",
    "set_webview_zoom",
    "webview_close",
    "webview_hide",
    "webview_position",
    "webview_show",
    "webview_size",
};
// Only four of the plugin's commands are granted by default; for example "set_webview_size" is
// not.
constexpr std::string_view webview_default[] = {
    "get_all_webviews",
    "webview_position",
    "webview_size",
    "internal_toggle_devtools",
};

constexpr std::string_view window_commands[] = {
    "activity_name",
    "available_monitors",
    "center",
    "close",
    "create",
    "current_monitor",
    "cursor_position",
    "destroy",
    "get_all_windows",
    "hide",
    "inner_position",
    "inner_size",
    "internal_toggle_maximize",
    "is_always_on_top",
    "is_closable",
    "is_decorated",
    "is_enabled",
    "is_focused",
    "is_fullscreen",
    "is_maximizable",
    "is_maximized",
    "is_minimizable",
    "is_minimized",
    "is_resizable",
    "is_visible",
    "maximize",
    "minimize",
    "monitor_from_point",
    "outer_position",
    "outer_size",
    "primary_monitor",
    "request_user_attention",
    "scale_factor",
    "scene_identifier",
    "set_always_on_bottom",
    "set_always_on_top",
    "set_background_color",
    "set_badge_count",
    "set_badge_label",
    "set_closable",
    "set_content_protected",
    "set_cursor_grab",
    "set_cursor_icon",
    "set_cursor_position",
    "set_cursor_visible",
    "set_decorations",
    "set_effects",
    "set_enabled",
    "set_focus",
    "set_focusable",
    "set_fullscreen",
    "set_icon",
    "set_ignore_cursor_events",
    "set_max_size",
    "set_maximizable",
    "set_min_size",
    "set_minimizable",
    "set_overlay_icon",
    "set_position",
    "set_progress_bar",
    "set_resizable",
    "set_shadow",
    "set_simple_fullscreen",
    "set_size",
    "set_size_constraints",
    "set_skip_taskbar",
    "set_theme",
    "set_title",
    "set_title_bar_style",
    "set_visible_on_all_workspaces",
    "show",
    "start_dragging",
    "start_resize_dragging",
    "theme",
    "title",
    "toggle_maximize",
    "unmaximize",
    "unminimize",
};
// The plugin's queries, and the title bar's double click.
constexpr std::string_view window_default[] = {
    "get_all_windows",    "scale_factor",
    "inner_position",     "outer_position",
    "inner_size",         "outer_size",
    "is_fullscreen",      "is_minimized",
    "is_maximized",       "is_focused",
    "is_decorated",       "is_resizable",
    "is_maximizable",     "is_minimizable",
    "is_closable",        "is_visible",
    "is_enabled",         "title",
    "current_monitor",    "primary_monitor",
    "monitor_from_point", "available_monitors",
    "cursor_position",    "theme",
    "is_always_on_top",   "activity_name",
    "scene_identifier",   "internal_toggle_maximize",
};

// Ordered by plugin identifier: "core" is a prefix of the others and sorts first. Core is the only
// table with references and no commands, and every other table has commands and no references.
constexpr detail::ManifestTable tables[] = {
    {"core", {}, {}, core_default},
    {"core:app", app_commands, app_default, {}},
    {"core:event", event_commands, event_default, {}},
    {"core:image", image_commands, image_default, {}},
    {"core:menu", menu_commands, menu_default, {}},
    {"core:path", path_commands, path_default, {}},
    {"core:resources", resources_commands, resources_default, {}},
    {"core:tray", tray_commands, tray_default, {}},
    {"core:webview", webview_commands, webview_default, {}},
    {"core:window", window_commands, window_default, {}},
};

// The default set's members use only the allow prefix, while the permissions use both prefixes.
constexpr std::string_view allow_prefix = "allow-"sv;
constexpr std::string_view deny_prefix = "deny-"sv;
constexpr std::string_view set_identifier = "default"sv;

// `prefix` and the command with hyphens for its underscores, with room for
// exactly its length.
std::string permission_identifier(std::string_view prefix, std::string_view command) {
    // The string is sized up front and filled in place: "allow-" plus "set_app_theme" is 6 + 13 =
    // 19 characters, giving "allow-set-app-theme".
    std::string identifier(prefix.size() + command.size(), '\0');
    // copy returns the position just after the prefix, which is where the command's bytes begin.
    const auto rest = std::copy(prefix.begin(), prefix.end(), identifier.begin());
    // Each '_' becomes '-' as it is copied, and every other byte is copied unchanged.
    std::replace_copy(command.begin(), command.end(), rest, '_', '-');
    return identifier;
}

// "<plugin>:default", naming another manifest's default set.
std::string set_reference(std::string_view plugin) {
    // "core:app" gives 8 + 1 + 7 = 16 characters, forming "core:app:default".
    std::string reference(plugin.size() + 1 + set_identifier.size(), '\0');
    auto rest = std::copy(plugin.begin(), plugin.end(), reference.begin());
    *rest++ = ':';
    std::copy(set_identifier.begin(), set_identifier.end(), rest);
    return reference;
}

// The description is left empty. Command members come first and references second, though each
// table fills only one of the two lists.
PermissionSet make_default_set(const detail::ManifestTable& table) {
    PermissionSet set;
    set.identifier = std::string(set_identifier);
    // The exact member count is known in advance, so the vector allocates only once.
    set.members.reserve(table.default_commands.size() + table.default_references.size());
    for (const std::string_view command : table.default_commands) {
        set.members.push_back(permission_identifier(allow_prefix, command));
    }
    for (const std::string_view plugin : table.default_references) {
        set.members.push_back(set_reference(plugin));
    }
    return set;
}

// Chooses both the identifier prefix and which command list the permission fills.
enum class Effect { allow, deny };

void add_permissions(OrderedMap<Permission>& permissions,
                     std::span<const std::string_view> commands, Effect effect) {
    for (const std::string_view command : commands) {
        Permission permission;
        // For example, "remove_at" with Effect::deny gives "deny-remove-at", and its deny list
        // holds the raw "remove_at".
        permission.identifier =
            permission_identifier(effect == Effect::allow ? allow_prefix : deny_prefix, command);
        (effect == Effect::allow ? permission.allow : permission.deny).emplace_back(command);
        // The key is copied as a string of its own before the permission is moved into the map, so
        // the key never reads an identifier that has been moved from.
        std::string key = permission.identifier;
        // No key repeats, so nothing comes back to release.
        insert_or_replace(permissions, std::move(key), std::move(permission));
    }
}

}  // namespace

PermissionCatalogue make_permission_catalogue() {
    PermissionCatalogue catalogue;
    for (const detail::ManifestTable& table : tables) {
        PermissionManifest manifest;
        // The set is built from the same table, so its "allow-" members match keys that the next
        // line adds.
        manifest.default_set = make_default_set(table);
        // Every "allow-" key sorts before every "deny-" key.
        add_permissions(manifest.permissions, table.commands, Effect::allow);
        // A command such as "close" ends up with both "allow-close" and "deny-close".
        add_permissions(manifest.permissions, table.commands, Effect::deny);
        // The ten plugin identifiers are distinct, so no earlier manifest is ever replaced.
        insert_or_replace(catalogue, std::string(table.plugin), std::move(manifest));
    }
    return catalogue;
}

namespace detail {

// The view covers the namespace-scope constant array and stays valid for the whole run.
std::span<const ManifestTable> manifest_tables() {
    return tables;
}

}  // namespace detail

}  // namespace kestrovia::context
