// The dialog shown when the web-view engine cannot run.
#include <gtk/gtk.h>

#include "shell/gtk/shell_state.hpp"
#include "shell/runtime_check.hpp"

namespace kestrovia::shell::detail {

void show_runtime_missing_dialog(ShellState& state) {
    const RuntimeMissingText text;
    // No owner window; OK, Esc and the close button all dismiss it. A click
    // on the link opens it with the desktop's default handler (GtkLabel's
    // own link handling) and leaves the dialog open.
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                               GTK_BUTTONS_OK, nullptr);
    gtk_window_set_title(GTK_WINDOW(dialog), std::string(text.title).c_str());
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    // GTK 3 message dialogs no longer show their type's icon by themselves.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkWidget* icon = gtk_image_new_from_icon_name("dialog-error", GTK_ICON_SIZE_DIALOG);
    gtk_message_dialog_set_image(GTK_MESSAGE_DIALOG(dialog), icon);
    gtk_widget_show(icon);
    G_GNUC_END_IGNORE_DEPRECATIONS
    gtk_message_dialog_set_markup(GTK_MESSAGE_DIALOG(dialog), runtime_missing_markup().c_str());
    state.open_dialog = GTK_DIALOG(dialog);
    gtk_dialog_run(GTK_DIALOG(dialog));
    state.open_dialog = nullptr;
    gtk_widget_destroy(dialog);
}

}  // namespace kestrovia::shell::detail
