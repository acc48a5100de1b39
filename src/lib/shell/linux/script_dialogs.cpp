/*
 * Shows a page's script dialogs as GTK message dialogs and hands the user's answer back to WebKit.
 * on_script_dialog builds the box and returns at once; the answer comes later in on_response,
 * which passes it on, closes the script dialog and frees what was kept for it.
 */
#include "script_dialogs.hpp"

#include <gtk/gtk.h>

#include <string>

namespace quorvex::shell::linux_backend {
namespace {

// What the "response" handler needs; it owns a reference to the dialog.
struct OpenDialog {
  // The reference keeps WebKit's dialog open after the signal handler has returned, until
  // on_response closes it.
  WebKitScriptDialog* dialog = nullptr;
  GtkEntry* entry = nullptr;  // prompt only
};

// For a view not yet in a window, GTK returns the topmost widget it has, which need not be a
// window; the dialog then gets no parent.
GtkWindow* window_of(WebKitWebView* view) {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  return gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr;
}

void on_response(GtkDialog* box, gint response, gpointer data) {
  auto* open = static_cast<OpenDialog*>(data);
  // Closing the dialog by the window manager is a "Cancel".
  const bool accepted = response == GTK_RESPONSE_OK;
  switch (webkit_script_dialog_get_dialog_type(open->dialog)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(open->dialog, accepted);
      break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      // Without a text the page's prompt() answers null.
      if (accepted)
        webkit_script_dialog_prompt_set_text(open->dialog, gtk_entry_get_text(open->entry));
      break;
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      break;
  }
  // Closing hands the answer to WebKit, so it comes after the setters above. The box goes last,
  // because the entry whose text is read belongs to it.
  webkit_script_dialog_close(open->dialog);
  webkit_script_dialog_unref(open->dialog);
  delete open;
  gtk_widget_destroy(GTK_WIDGET(box));
}

gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer title) {
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  const bool alert = type == WEBKIT_SCRIPT_DIALOG_ALERT;
  // The page's text is passed as an argument to "%s", so a percent sign in it is shown as it is.
  GtkWidget* box = gtk_message_dialog_new(
      window_of(view),
      static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      alert ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION,
      alert ? GTK_BUTTONS_OK : GTK_BUTTONS_OK_CANCEL, "%s",
      webkit_script_dialog_get_message(dialog));
  gtk_window_set_title(GTK_WINDOW(box), static_cast<const std::string*>(title)->c_str());
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);

  auto* open = new OpenDialog{webkit_script_dialog_ref(dialog), nullptr};
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    open->entry = GTK_ENTRY(gtk_entry_new());
    gtk_entry_set_text(open->entry, webkit_script_dialog_prompt_get_default_text(dialog));
    // Enter in the text field then counts as OK, the default response set above.
    gtk_entry_set_activates_default(open->entry, TRUE);
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box));
    gtk_box_pack_end(GTK_BOX(area), GTK_WIDGET(open->entry), FALSE, FALSE, 0);
  }
  g_signal_connect(box, "response", G_CALLBACK(on_response), open);
  gtk_widget_show_all(box);
  return TRUE;  // answered here: WebKit shows nothing of its own
}

}  // namespace

void use_application_script_dialogs(WebKitWebView* view, std::string_view title) {
  if (webkit_web_view_is_controlled_by_automation(view)) return;
  // The handler outlives this call, so it gets its own copy of the title, deleted when the signal
  // is disconnected or the view goes away.
  g_signal_connect_data(
      view, "script-dialog", G_CALLBACK(on_script_dialog), new std::string(title),
      [](gpointer text, GClosure* /*closure*/) { delete static_cast<std::string*>(text); },
      G_CONNECT_DEFAULT);
}

}  // namespace quorvex::shell::linux_backend
