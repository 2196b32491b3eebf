// The floor for the start-up comparison: a GTK 3 window holding one
// WebKitGTK web view, made the way the program makes its own (the window
// shown first, then the web view with the same profile folder, persistent
// cookie store, settings and languages), without any of the program's own
// work: no application context, no bridge or page scripts, no schemes, no
// icon, no placement.
//
// Usage: bare_window [address]   (default: the loopback dashboard)
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    const char* address = argc > 1 ? argv[1] : "http://127.0.0.1:47831/dashboard";

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Kestrovia \u2013 KI-Telefonzentrale");
    gtk_window_set_default_size(GTK_WINDOW(window), 1360, 860);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show(window);
    gtk_window_present(GTK_WINDOW(window));

    // The program's profile: the same folder, so the same files on disk.
    const std::string profile = std::string(g_get_user_data_dir()) + "/de.kestrovia.desktop";
    g_mkdir_with_parents(profile.c_str(), 0700);
    const std::string cache = profile + "/cache";
    WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
        "base-data-directory", profile.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    WebKitWebContext* web_context = webkit_web_context_new_with_website_data_manager(data_manager);
    const std::string cookies = profile + "/cookies.sqlite";
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(data_manager), cookies.c_str(),
        WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    g_object_unref(data_manager);

    std::vector<std::string> languages;
    for (const gchar* const* name = g_get_language_names(); *name != nullptr; ++name) {
        std::string tag(*name);
        tag = tag.substr(0, tag.find_first_of(".@"));
        if (tag.empty() || tag == "C" || tag == "POSIX") {
            continue;
        }
        for (char& c : tag) {
            c = c == '_' ? '-' : g_ascii_tolower(c);
        }
        languages.push_back(tag);
    }
    std::vector<const gchar*> language_list;
    for (const std::string& language : languages) {
        language_list.push_back(language.c_str());
    }
    language_list.push_back(nullptr);
    webkit_web_context_set_preferred_languages(web_context, language_list.data());

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    auto* web_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                                  "user-content-manager", content, "settings",
                                                  settings, nullptr));
    g_object_unref(settings);
    g_object_unref(content);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(web_view));
    webkit_web_view_load_uri(web_view, address);
    gtk_widget_show(GTK_WIDGET(web_view));
    gtk_widget_grab_focus(GTK_WIDGET(web_view));

    gtk_main();
    return 0;
}
