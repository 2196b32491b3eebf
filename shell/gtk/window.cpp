// Start windows: the native window from its definition, then its web view.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <variant>

#include "shell/app_address.hpp"
#include "shell/bridge_script.hpp"
#include "shell/gtk/shell_state.hpp"
#include "shell/page_scripts.hpp"
#include "shell/web_view_settings.hpp"
#include "shell/window_placement.hpp"

namespace kestrovia::shell::detail {
namespace {

std::string start_address(const context::StartAddress& url, const base::url::Url& own_address) {
    if (const auto* external = std::get_if<context::ExternalAddress>(&url)) {
        return std::string(external->url.href());
    }
    if (const auto* custom = std::get_if<context::CustomProtocolAddress>(&url)) {
        return std::string(custom->url.href());
    }
    return base::value_or_fatal(
        app_path_address(own_address, std::get<context::AppPath>(url).path));
}

MonitorReading read_primary_monitor() {
    MonitorReading reading;
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr) {
        monitor = gdk_display_get_monitor_at_point(display, 0, 0);
    }
    if (monitor == nullptr) {
        return reading;
    }
    // GTK speaks logical pixels; the placement works in physical ones.
    const int scale = gdk_monitor_get_scale_factor(monitor);
    reading.scale_factor = scale;
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    reading.area = {area.x * scale, area.y * scale, area.width * scale, area.height * scale};
    GdkRectangle work;
    gdk_monitor_get_workarea(monitor, &work);
    reading.work_area =
        Rect{work.x * scale, work.y * scale, work.width * scale, work.height * scale};
    return reading;
}

void apply_icon(GtkWindow* window, const std::optional<context::WindowIcon>& icon) {
    if (!icon || icon->pixels.size() != std::size_t{icon->width} * icon->height * 4) {
        return;
    }
    // The pixels are constant data that outlive the window.
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(
        icon->pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon->width),
        static_cast<int>(icon->height), static_cast<int>(icon->width * 4), nullptr, nullptr);
    gtk_window_set_icon(window, pixbuf);
    g_object_unref(pixbuf);
}

GtkWidget* create_native_window(const context::WindowDefinition& definition) {
    GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(widget);
    gtk_window_set_title(window, definition.title.c_str());

    const SizeRequest size{definition.width,      definition.height,    definition.min_width,
                           definition.min_height, definition.max_width, definition.max_height};
    const MonitorReading monitor = read_primary_monitor();
    // Before the window is mapped the window manager's frame is unknown.
    const Placement placement = centre_window(size, monitor, definition.decorations, std::nullopt);
    const double scale = placement.scale_factor;
    gtk_window_set_default_size(window, static_cast<int>(placement.client_width / scale),
                                static_cast<int>(placement.client_height / scale));
    if (const auto position =
            start_position(definition.x, definition.y, definition.center, placement)) {
        gtk_window_move(window, static_cast<int>(position->x), static_cast<int>(position->y));
    }

    GdkGeometry hints{};
    int mask = 0;
    if (definition.min_width || definition.min_height) {
        hints.min_width = static_cast<int>(definition.min_width.value_or(0));
        hints.min_height = static_cast<int>(definition.min_height.value_or(0));
        mask |= GDK_HINT_MIN_SIZE;
    }
    if (definition.max_width || definition.max_height) {
        hints.max_width = static_cast<int>(definition.max_width.value_or(G_MAXSHORT));
        hints.max_height = static_cast<int>(definition.max_height.value_or(G_MAXSHORT));
        mask |= GDK_HINT_MAX_SIZE;
    }
    if (mask != 0) {
        gtk_window_set_geometry_hints(window, nullptr, &hints, static_cast<GdkWindowHints>(mask));
    }

    gtk_window_set_resizable(window, definition.resizable);
    gtk_window_set_decorated(window, definition.decorations);
    gtk_window_set_deletable(window, definition.closable);
    gtk_window_set_keep_above(window, definition.always_on_top);
    gtk_window_set_keep_below(window, definition.always_on_bottom);
    gtk_window_set_skip_taskbar_hint(window, definition.skip_taskbar);
    gtk_window_set_accept_focus(window, definition.focusable);
    gtk_window_set_focus_on_map(window, definition.focus);
    if (definition.visible_on_all_workspaces) {
        gtk_window_stick(window);
    }
    if (definition.maximized) {
        gtk_window_maximize(window);
    }
    if (definition.fullscreen) {
        gtk_window_fullscreen(window);
    }
    return widget;
}

// A WebDriver session drives the start window's web view, made for it.
WebKitWebView* on_create_automated_web_view(WebKitAutomationSession*, gpointer data) {
    auto& state = *static_cast<ShellState*>(data);
    return state.web_views.empty() ? nullptr : state.web_views.begin()->second;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_automated_web_view), data);
}

WebKitWebContext* ensure_web_context(ShellState& state) {
    if (state.web_context != nullptr) {
        return state.web_context;
    }
    const bool automation = automation_switch_on(g_getenv(std::string(automation_switch).c_str()));
    const std::optional<std::string> profile =
        profile_folder(g_get_user_data_dir(), state.context.config.identifier, automation);

    WebKitWebContext* web_context = nullptr;
    if (profile) {
        g_mkdir_with_parents(profile->c_str(), 0700);
        const std::string cache = *profile + "/cache";
        WebKitWebsiteDataManager* data_manager =
            webkit_website_data_manager_new("base-data-directory", profile->c_str(),
                                            "base-cache-directory", cache.c_str(), nullptr);
        web_context = webkit_web_context_new_with_website_data_manager(data_manager);
        // Without this the dashboard's login would be gone at every start.
        const std::string cookies = *profile + "/cookies.sqlite";
        webkit_cookie_manager_set_persistent_storage(
            webkit_website_data_manager_get_cookie_manager(data_manager), cookies.c_str(),
            WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
        g_object_unref(data_manager);
    } else {
        web_context = webkit_web_context_new();
    }
    if (automation) {
        webkit_web_context_set_automation_allowed(web_context, TRUE);
        g_signal_connect(web_context, "automation-started", G_CALLBACK(on_automation_started),
                         &state);
    }

    std::vector<std::string_view> locales;
    for (const gchar* const* name = g_get_language_names(); *name != nullptr; ++name) {
        locales.emplace_back(*name);
    }
    const std::vector<std::string> languages = preferred_languages(locales);
    std::vector<const gchar*> language_list;
    for (const std::string& language : languages) {
        language_list.push_back(language.c_str());
    }
    language_list.push_back(nullptr);
    webkit_web_context_set_preferred_languages(web_context, language_list.data());

    register_app_origin(state, web_context);
    register_invoke_scheme(state, web_context);
    state.web_context = web_context;
    return web_context;
}

WebKitUserContentManager* make_content_manager(ShellState& state) {
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    connect_page_messages(state, manager);
    const std::string world(bridge_world);
    for (const PageScript& script :
         page_scripts(state.context.config.app.security, state.bridge_script)) {
        const std::string source(script.source);
        WebKitUserScript* user_script =
            script.world == ScriptWorld::bridge
                ? webkit_user_script_new_for_world(
                      source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world.c_str(), nullptr, nullptr)
                : webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
                                         nullptr);
        webkit_user_content_manager_add_script(manager, user_script);
        webkit_user_script_unref(user_script);
    }
    return manager;
}

WebKitWebView* create_web_view(ShellState& state, const context::WindowDefinition& definition) {
    WebKitWebContext* web_context = ensure_web_context(state);
    WebKitUserContentManager* content = make_content_manager(state);
    const bool automation = webkit_web_context_is_automation_allowed(web_context);
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
    webkit_settings_set_enable_javascript(settings, !definition.javascript_disabled);
    if (definition.user_agent) {
        webkit_settings_set_user_agent(settings, definition.user_agent->c_str());
    }
    if (definition.devtools) {
        webkit_settings_set_enable_developer_extras(settings, *definition.devtools);
    }
    auto* web_view = WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager", content,
        "settings", settings, "is-controlled-by-automation", automation, nullptr));
    g_object_unref(settings);
    g_object_unref(content);
    return web_view;
}

}  // namespace

std::size_t open_start_windows(ShellState& state, AppHandle&) {
    std::size_t not_created = 0;
    for (const context::WindowDefinition& definition : state.context.config.app.windows) {
        if (!definition.create) {
            continue;
        }
        if (state.window_table.contains(definition.label)) {
            base::fatal("Failed to setup app: a window with label `" + definition.label +
                        "` already exists");
        }
        const std::string address = start_address(definition.url, state.app_address);

        GtkWidget* window = create_native_window(definition);
        apply_icon(GTK_WINDOW(window), state.context.window_icon);
        gtk_widget_show(window);
        if (definition.focus) {
            gtk_window_present(GTK_WINDOW(window));
        }

        if (!state.web_engine_version) {
            show_runtime_missing_dialog(state);
            gtk_widget_destroy(window);
            ++not_created;
            continue;
        }

        WebKitWebView* web_view = create_web_view(state, definition);
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(web_view));
        webkit_web_view_load_uri(web_view, address.c_str());
        gtk_widget_show(GTK_WIDGET(web_view));
        if (definition.focus) {
            gtk_widget_grab_focus(GTK_WIDGET(web_view));
        }

        state.web_views.emplace(definition.label, web_view);
        state.window_table.insert(definition.label);
        g_object_set_data_full(G_OBJECT(window), "kestrovia-label",
                               g_strdup(definition.label.c_str()), g_free);
        g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget* widget, gpointer data) {
                             auto& shell = *static_cast<ShellState*>(data);
                             handle_event(shell, [&] {
                                 const std::string label = static_cast<const char*>(
                                     g_object_get_data(G_OBJECT(widget), "kestrovia-label"));
                                 shell.web_views.erase(label);
                                 if (!shell.window_table.remove(label)) {
                                     return;
                                 }
                                 RunEvent request(RunEventKind::exit_requested);
                                 shell.run_callback(request);
                                 if (!request.exit_prevented()) {
                                     shell.exit_status = 0;
                                     g_main_loop_quit(shell.loop);
                                 }
                             });
                         }),
                         &state);
    }
    return not_created;
}

}  // namespace kestrovia::shell::detail
