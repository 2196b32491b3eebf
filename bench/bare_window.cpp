// The floor for the start-up comparison: a GTK 3 window holding one
// WebKitGTK web view and nothing else, at the program's window size.
//
// Usage: bare_window [address]   (default: the loopback dashboard)
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    const char* address = argc > 1 ? argv[1] : "http://127.0.0.1:47831/dashboard";

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1360, 860);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    GtkWidget* web_view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), web_view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(web_view), address);

    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
