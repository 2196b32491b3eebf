// Start windows: the native window from its definition, then its web view.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cmath>

#include "shell/bridge_script.hpp"
#include "shell/gtk/shell_state.hpp"
#include "shell/gtk/window_frame.hpp"
#include "shell/page_scripts.hpp"
#include "shell/web_view_settings.hpp"
#include "shell/window_placement.hpp"
#include "shell/window_settings.hpp"

namespace kestrovia::shell::detail {
namespace {

// Raised inside on_start's handle_event, the failure stops the loop and surfaces through
// run_shell; callers destroy any half-made widget first because this never returns.
[[noreturn]] void setup_failure(const std::string& text) {
    base::fatal("Failed to setup app: " + text);
}

// Falls back to the monitor at logical point (0, 0) when no primary is set; with neither, the
// default reading is returned unchanged.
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
    // GTK speaks logical pixels; the placement works in physical ones. The
    // work area is the one the window manager publishes (_NET_WORKAREA).
    const int scale = gdk_monitor_get_scale_factor(monitor);
    reading.scale_factor = scale;
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    // For example, a 1920x1080 logical geometry at scale 2 becomes 3840x2160 physical pixels, with
    // the origin scaled the same way.
    reading.area = {area.x * scale, area.y * scale, area.width * scale, area.height * scale};
    GdkRectangle work;
    gdk_monitor_get_workarea(monitor, &work);
    reading.work_area =
        Rect{work.x * scale, work.y * scale, work.width * scale, work.height * scale};
    return reading;
}

// The icon must be 8-bit RGBA, four bytes a pixel: a 32x32 icon needs exactly 4096 bytes, and any
// other length silently leaves the theme's icon.
void apply_icon(GtkWindow* window, const std::optional<context::WindowIcon>& icon) {
    if (!icon || icon->pixels.size() != std::size_t{icon->width} * icon->height * 4) {
        return;
    }
    // The pixels are constant data that outlive the window.
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(
        icon->pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon->width),
        static_cast<int>(icon->height), static_cast<int>(icon->width * 4), nullptr, nullptr);
    // The window keeps its own reference, so ours is dropped straight after.
    gtk_window_set_icon(window, pixbuf);
    g_object_unref(pixbuf);
}

GdkRGBA to_rgba(const context::Color& color) {
    // Each 0-255 channel maps onto GDK's 0.0-1.0 range: 128 gives about 0.502.
    return GdkRGBA{color.red / 255.0, color.green / 255.0, color.blue / 255.0, color.alpha / 255.0};
}

// The colour behind the web view: the one asked for, clear for a transparent
// window, else the theme's.
std::optional<GdkRGBA> background_of(const WindowSettings& settings) {
    // An explicit colour wins even for a transparent window; only a transparent window without one
    // gets the fully clear colour.
    if (settings.background_color) {
        return to_rgba(*settings.background_color);
    }
    if (settings.transparent) {
        return GdkRGBA{0, 0, 0, 0};
    }
    return std::nullopt;
}

// The rule goes on this window's own style context at application priority, so it beats the theme;
// background-image is cleared so a theme image cannot cover the colour.
void apply_window_background(GtkWidget* window, const GdkRGBA& colour) {
    gchar* rgba = gdk_rgba_to_string(&colour);
    gchar* css = g_strdup_printf("window { background-color: %s; background-image: none; }", rgba);
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css, -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(window),
                                   GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The style context holds the provider now; our reference and the two strings are released.
    g_object_unref(provider);
    g_free(css);
    g_free(rgba);
}

// Only the bounds asked for are sent: a missing minimum side becomes 0 and a missing maximum side
// G_MAXSHORT, so max_width 800 alone gives 800 by 32767; with no bound at all GTK gets no hints.
void apply_size_hints(GtkWindow* window, const SizeRequest& size) {
    GdkGeometry hints{};
    int mask = 0;
    if (size.min_width || size.min_height) {
        hints.min_width = static_cast<int>(size.min_width.value_or(0));
        hints.min_height = static_cast<int>(size.min_height.value_or(0));
        mask |= GDK_HINT_MIN_SIZE;
    }
    if (size.max_width || size.max_height) {
        hints.max_width = static_cast<int>(size.max_width.value_or(G_MAXSHORT));
        hints.max_height = static_cast<int>(size.max_height.value_or(G_MAXSHORT));
        mask |= GDK_HINT_MAX_SIZE;
    }
    if (mask != 0) {
        gtk_window_set_geometry_hints(window, nullptr, &hints, static_cast<GdkWindowHints>(mask));
    }
}

// Everything set before gtk_widget_realize shapes the X window it creates; the frame query and
// placement need the realized but unmapped window, so the order of these steps matters.
GtkWidget* create_native_window(const ShellState& state, const WindowSettings& settings) {
    GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(widget);
    gtk_window_set_title(window, settings.title.c_str());
    if (settings.wm_class) {
        // Read when the window is realized: instance and class both.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_window_set_wmclass(window, settings.wm_class->c_str(), settings.wm_class->c_str());
        G_GNUC_END_IGNORE_DEPRECATIONS
    }
    // The RGBA visual has to be chosen before the widget is realized further down.
    if (settings.transparent) {
        GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(widget));
        if (visual == nullptr) {
            gtk_widget_destroy(widget);
            setup_failure(
                "the window setting `transparent` cannot be honoured here: the screen "
                "has no visual with an alpha channel");
        }
        gtk_widget_set_visual(widget, visual);
        gtk_widget_set_app_paintable(widget, TRUE);
    }
    if (const auto colour = background_of(settings)) {
        apply_window_background(widget, *colour);
    }
    // web_views holds only windows opened earlier in this run, so a parent must come before its
    // child in the configuration; the owner is the toplevel holding that web view.
    if (settings.parent) {
        const auto owner = state.web_views.find(*settings.parent);
        if (owner == state.web_views.end()) {
            gtk_widget_destroy(widget);
            setup_failure("the parent `" + *settings.parent + "` of window `" + settings.label +
                          "` is not an open window");
        }
        gtk_window_set_transient_for(
            window, GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(owner->second))));
    }
    // Being per screen, the choice also reaches every other window on that screen.
    if (settings.prefer_dark_theme) {
        // GTK keeps this per screen; WebKitGTK's prefers-color-scheme follows it.
        g_object_set(gtk_settings_get_for_screen(gtk_widget_get_screen(widget)),
                     "gtk-application-prefer-dark-theme", *settings.prefer_dark_theme, nullptr);
    }
    apply_size_hints(window, settings.size);
    gtk_window_set_resizable(window, settings.resizable);
    gtk_window_set_decorated(window, settings.decorated);
    // The close button follows the close entry of the window functions.
    gtk_window_set_deletable(window, settings.functions.close);
    gtk_window_set_keep_above(window, settings.keep_above);
    gtk_window_set_keep_below(window, settings.keep_below);
    gtk_window_set_skip_taskbar_hint(window, settings.skip_taskbar);
    gtk_window_set_accept_focus(window, settings.accept_focus);
    gtk_window_set_focus_on_map(window, settings.activate);
    if (settings.on_all_workspaces) {
        gtk_window_stick(window);
    }

    // The X window exists from here on, still unmapped: the window manager
    // can be asked about its frame before the window is placed.
    gtk_widget_realize(widget);
    // The GdkWindow now exists; the window functions and the frame extents are both read or set on
    // it.
    GdkWindow* native = gtk_widget_get_window(widget);
    set_window_functions(native, settings.functions);
    // Undecorated windows have no frame, so the window manager is not asked.
    const std::optional<FrameExtents> frame =
        settings.decorated ? frame_extents_before_map(native) : std::nullopt;

    const MonitorReading monitor = read_primary_monitor();
    const Placement placement =
        centre_window(settings.size, monitor, settings.decorated, frame, settings.fit_work_area);
    // The placement works in physical pixels; dividing by the scale gives GTK logical ones, e.g. a
    // 1600x1200 client at scale 2 becomes a default size of 800x600.
    const double scale = placement.scale_factor;
    gtk_window_set_default_size(window, static_cast<int>(placement.client_width / scale),
                                static_cast<int>(placement.client_height / scale));
    // An explicit position wins; otherwise start_position decides from the center flag and the
    // placement, and no position leaves placement to the window manager.
    const std::optional<LogicalPoint> position =
        settings.position ? settings.position
                          : start_position(std::nullopt, std::nullopt, settings.center, placement);
    if (position) {
        // GTK 3 places in whole logical pixels.
        gtk_window_move(window, static_cast<int>(std::lround(position->x)),
                        static_cast<int>(std::lround(position->y)));
    }
    // Maximize and fullscreen come last, once the default size and position are already set.
    if (settings.maximize) {
        gtk_window_maximize(window);
    }
    if (settings.fullscreen) {
        gtk_window_fullscreen(window);
    }
    return widget;
}

// A WebDriver session drives the start window's web view, made for it.
WebKitWebView* on_create_automated_web_view(WebKitAutomationSession*, gpointer data) {
    // web_views is ordered by label, so this is the window whose label sorts first, not the first
    // one created; with no window open the session gets none.
    auto& state = *static_cast<ShellState*>(data);
    return state.web_views.empty() ? nullptr : state.web_views.begin()->second;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    // Each session gets its own handler, with the shell state as data.
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_automated_web_view), data);
}

WebKitWebContext* new_web_context(const WebProfile& profile) {
    switch (profile.kind) {
        case WebProfile::Kind::ephemeral:
            return webkit_web_context_new_ephemeral();
        case WebProfile::Kind::engine_default:
            return webkit_web_context_new();
        case WebProfile::Kind::folder:
            break;
    }
    // Created with owner-only permissions; cookies and website data live in the folder, the cache
    // in its cache subfolder.
    g_mkdir_with_parents(profile.folder.c_str(), 0700);
    const std::string cache = profile.folder + "/cache";
    WebKitWebsiteDataManager* data_manager =
        webkit_website_data_manager_new("base-data-directory", profile.folder.c_str(),
                                        "base-cache-directory", cache.c_str(), nullptr);
    WebKitWebContext* web_context = webkit_web_context_new_with_website_data_manager(data_manager);
    // Without this the dashboard's login would be gone at every start.
    const std::string cookies = profile.folder + "/cookies.sqlite";
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(data_manager), cookies.c_str(),
        WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    // Only this function's reference is released here, once the context has been made from the
    // manager.
    g_object_unref(data_manager);
    return web_context;
}

// One web context per profile, made when a window first needs it.
WebKitWebContext* ensure_web_context(ShellState& state, const WebProfile& profile,
                                     bool automation) {
    // One context per profile: the proxy, automation, language and scheme set-up below happen only
    // when a profile's context is first made.
    if (const auto found = state.web_contexts.find(profile); found != state.web_contexts.end()) {
        return found->second;
    }
    WebKitWebContext* web_context = new_web_context(profile);
    if (profile.proxy) {
        // Custom mode with no hosts exempt from the proxy.
        WebKitNetworkProxySettings* proxy =
            webkit_network_proxy_settings_new(profile.proxy->c_str(), nullptr);
        webkit_website_data_manager_set_network_proxy_settings(
            webkit_web_context_get_website_data_manager(web_context),
            WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
        webkit_network_proxy_settings_free(proxy);
    }
    if (automation) {
        webkit_web_context_set_automation_allowed(web_context, TRUE);
        g_signal_connect(web_context, "automation-started", G_CALLBACK(on_automation_started),
                         &state);
    }

    // g_get_language_names yields the user's locale names, most preferred first, ending with C;
    // preferred_languages turns them into the engine's list.
    std::vector<std::string_view> locales;
    for (const gchar* const* name = g_get_language_names(); *name != nullptr; ++name) {
        locales.emplace_back(*name);
    }
    const std::vector<std::string> languages = preferred_languages(locales);
    std::vector<const gchar*> language_list;
    for (const std::string& language : languages) {
        language_list.push_back(language.c_str());
    }
    // The engine reads a null-terminated array; its strings point into languages, which stays
    // alive past the call.
    language_list.push_back(nullptr);
    webkit_web_context_set_preferred_languages(web_context, language_list.data());

    // Both schemes are registered on the context before any view loads in it; the state's address
    // is their handler data, so the state must outlive every context.
    register_app_origin(state, web_context);
    register_invoke_scheme(state, web_context);
    state.web_contexts.emplace(profile, web_context);
    return web_context;
}

WebKitUserContentManager* make_content_manager(ShellState& state) {
    // A fresh manager for each web view, with page messages connected before any script is added.
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    connect_page_messages(state, manager);
    const std::string world(bridge_world);
    for (const PageScript& script :
         page_scripts(state.context.config.app.security, state.bridge_script)) {
        const std::string source(script.source);
        // Bridge scripts run in the isolated world named by bridge_world, the rest in the page's
        // own world; all go into every frame at document start.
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

std::optional<ZoomKey> zoom_key(guint keyval) {
    switch (keyval) {
        // Both plus and equal count, since on common layouts plus is the shifted equal key.
        case GDK_KEY_plus:
        case GDK_KEY_equal:
        case GDK_KEY_KP_Add:
            return ZoomKey::zoom_in;
        case GDK_KEY_minus:
        case GDK_KEY_KP_Subtract:
            return ZoomKey::zoom_out;
        case GDK_KEY_0:
        case GDK_KEY_KP_0:
            return ZoomKey::reset;
        default:
            return std::nullopt;
    }
}

// Ctrl with +, - or 0 zooms the page; the window sees the key before the page.
gboolean on_zoom_key(GtkWidget*, GdkEventKey* event, gpointer data) {
    // Only Ctrl is required; other held modifiers are not checked, so Ctrl+Shift+= still zooms in.
    if ((event->state & GDK_CONTROL_MASK) == 0) {
        return FALSE;
    }
    const std::optional<ZoomKey> key = zoom_key(event->keyval);
    if (!key) {
        return FALSE;
    }
    // The web view comes as connection data; g_signal_connect_object drops the handler once that
    // view is finalized.
    auto* web_view = WEBKIT_WEB_VIEW(data);
    webkit_web_view_set_zoom_level(web_view,
                                   zoom_after(*key, webkit_web_view_get_zoom_level(web_view)));
    // TRUE stops the event, so the page never sees a handled zoom key.
    return TRUE;
}

WebKitWebView* create_web_view(ShellState& state, const WindowSettings& window_settings,
                               bool automation) {
    // The web context is shared by every window of the same profile; content manager and settings
    // are new for each view.
    WebKitWebContext* web_context = ensure_web_context(state, window_settings.profile, automation);
    WebKitUserContentManager* content = make_content_manager(state);
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
    webkit_settings_set_enable_javascript(settings, window_settings.javascript);
    if (window_settings.user_agent) {
        webkit_settings_set_user_agent(settings, window_settings.user_agent->c_str());
    }
    if (window_settings.developer_extras) {
        // Left at the engine's default unless the window says either way.
        webkit_settings_set_enable_developer_extras(settings, *window_settings.developer_extras);
    }
    auto* web_view = WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager", content,
        "settings", settings, "is-controlled-by-automation", automation, nullptr));
    // The new web view holds its own references to settings and content manager, so the local ones
    // go.
    g_object_unref(settings);
    g_object_unref(content);
    // Connected before the first load, so every committed main-frame address is seen.
    track_committed_address(web_view);
    if (const auto colour = background_of(window_settings)) {
        webkit_web_view_set_background_color(web_view, &*colour);
    }
    if (!window_settings.accept_drops) {
        // Nothing can be dropped on a widget that is no drop site.
        gtk_drag_dest_unset(GTK_WIDGET(web_view));
    }
    return web_view;
}

}  // namespace

// Windows open in configuration order; a failure in any definition ends set-up through
// setup_failure, while a missing engine only counts the window and moves on.
std::size_t open_start_windows(ShellState& state, AppHandle&) {
    // Profiles draw on the user data folder, the app identifier and the automation switch read
    // from the environment; that one switch applies to every window.
    const ProfileSources sources{
        g_get_user_data_dir(), state.context.config.identifier,
        automation_switch_on(g_getenv(std::string(automation_switch).c_str()))};
    std::size_t not_created = 0;
    for (const context::WindowDefinition& definition : state.context.config.app.windows) {
        // Definitions marked not to be created at start are skipped without counting.
        if (!definition.create) {
            continue;
        }
        auto made = window_settings(definition, state.app_address, sources);
        if (!made) {
            setup_failure(made.error());
        }
        const WindowSettings& settings = *made;
        // Labels key web_views and the table, so a second window with the same label stops set-up.
        if (state.window_table.contains(settings.label)) {
            setup_failure("a window with label `" + settings.label + "` already exists");
        }

        GtkWidget* window = create_native_window(state, settings);
        apply_icon(GTK_WINDOW(window), state.context.window_icon);
        // The native window is shown before the engine check, so the runtime-missing dialog
        // appears with the window still present.
        if (settings.show) {
            gtk_widget_show(window);
        }
        if (settings.activate) {
            gtk_window_present(GTK_WINDOW(window));
        }

        // The dialog blocks in its own loop; the window is destroyed before its destroy handler is
        // connected, so it raises no exit request, and on_start uses the count to end a run left
        // without windows.
        if (!state.web_engine_version) {
            show_runtime_missing_dialog(state);
            gtk_widget_destroy(window);
            ++not_created;
            continue;
        }

        WebKitWebView* web_view = create_web_view(state, settings, sources.automation);
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(web_view));
        // Connected on the window, which gets key presses before the web view inside it.
        if (settings.zoom_hotkeys) {
            g_signal_connect_object(window, "key-press-event", G_CALLBACK(on_zoom_key), web_view,
                                    static_cast<GConnectFlags>(0));
        }
        webkit_web_view_load_uri(web_view, settings.start_address.c_str());
        gtk_widget_show(GTK_WIDGET(web_view));
        if (settings.activate) {
            gtk_widget_grab_focus(GTK_WIDGET(web_view));
        }

        // Registered only once fully built, so later definitions can name this window as their
        // parent.
        state.web_views.emplace(settings.label, web_view);
        state.window_table.insert(settings.label);
        // The label rides on the GObject and is freed with it, so the destroy handler can tell
        // which window went.
        g_object_set_data_full(G_OBJECT(window), "kestrovia-label",
                               g_strdup(settings.label.c_str()), g_free);
        // Runs inside handle_event, so a fatal failure in the run callback stops the loop; when
        // window_table.remove reports success the callback gets an exit request and, unless it
        // prevents exit, the loop ends with status 0.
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
    // Zero when the engine could run or every start window was skipped.
    return not_created;
}

}  // namespace kestrovia::shell::detail
