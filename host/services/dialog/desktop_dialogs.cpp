/*
 * Shows GTK message and file dialogs and reports the user's answer through a callback without
 * blocking. Each show function builds the dialog from its spec and allocates a pending record that
 * holds the callback. It connects that record to the dialog's response signal. The handler takes
 * the record back into a unique_ptr, destroys or releases the dialog, and calls done with the
 * answer. Message dialogs turn a button's response id into its answer string; file dialogs use the
 * native chooser and return the chosen paths, or nothing.
 */
#include "host/services/dialog/desktop_dialogs.h"

#include <gtk/gtk.h>

#include <memory>

#include "host/system/gobject_ref.h"

namespace korvane::services {
namespace {

// info and any value the switch does not list end at GTK_MESSAGE_INFO.
GtkMessageType message_type(MessageKind kind) {
  switch (kind) {
    case MessageKind::warning:
      return GTK_MESSAGE_WARNING;
    case MessageKind::error:
      return GTK_MESSAGE_ERROR;
    case MessageKind::info:
      break;
  }
  return GTK_MESSAGE_INFO;
}

struct PendingMessage {
  // Button i is added with response id i, so its answer sits at index i.
  std::vector<std::string> answers;  // by response id
  std::string dismissed;
  std::move_only_function<void(std::string)> done;
};

// A non-negative id within range picks that button's answer. Negative GTK ids, such as closing the
// window, give the dismissed answer.
void message_answered(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<PendingMessage> pending(static_cast<PendingMessage*>(data));
  std::string answer = pending->dismissed;
  if (response >= 0 && static_cast<std::size_t>(response) < pending->answers.size()) {
    answer = pending->answers[static_cast<std::size_t>(response)];
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));
  pending->done(std::move(answer));
}

struct PendingFiles {
  std::move_only_function<void(std::optional<std::vector<std::string>>)> done;
};

std::vector<std::string> chosen_paths(GtkFileChooser* chooser) {
  std::vector<std::string> paths;
  GSList* names = gtk_file_chooser_get_filenames(chooser);
  for (GSList* item = names; item != nullptr; item = item->next) {
    paths.emplace_back(static_cast<const char*>(item->data));
  }
  g_slist_free_full(names, g_free);
  return paths;
}

// Only ACCEPT counts as a choice. Cancel or closing the dialog gives nullopt.
void files_answered(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<PendingFiles> pending(static_cast<PendingFiles*>(data));
  // The answer ends the dialog: it gives up the reference it was created with.
  auto owned = system::GObjectRef<GtkNativeDialog>::adopt(dialog);
  std::optional<std::vector<std::string>> chosen;
  if (response == GTK_RESPONSE_ACCEPT) chosen = chosen_paths(GTK_FILE_CHOOSER(dialog));
  pending->done(std::move(chosen));
}

// start_location splits default_path using whether it is an existing folder. A save dialog
// prefills the name. Other modes select the file only when it exists on disk.
void place_at_default_path(GtkFileChooser* chooser, const FileDialogSpec& spec) {
  if (!spec.default_path) return;
  const bool is_folder = g_file_test(spec.default_path->c_str(), G_FILE_TEST_IS_DIR);
  const StartLocation start = start_location(*spec.default_path, is_folder);
  if (start.folder) gtk_file_chooser_set_current_folder(chooser, start.folder->c_str());
  if (!start.name) return;
  if (spec.mode == FileDialogMode::save) {
    gtk_file_chooser_set_current_name(chooser, start.name->c_str());
  } else if (g_file_test(spec.default_path->c_str(), G_FILE_TEST_EXISTS)) {
    gtk_file_chooser_select_filename(chooser, spec.default_path->c_str());
  }
}

}  // namespace

void show_message_dialog(const MessageDialogSpec& spec, GtkWindow* parent,
                         std::move_only_function<void(std::string)> done) {
  // The message goes in as data, never as markup: the page's text must not style the dialog.
  const auto flags = static_cast<GtkDialogFlags>(
      parent ? GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT : GTK_DIALOG_MODAL);
  // Passing the message through "%s" keeps any % in the page's text from being read as a format
  // directive.
  GtkWidget* dialog = gtk_message_dialog_new(parent, flags, message_type(spec.kind),
                                             GTK_BUTTONS_NONE, "%s", spec.message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), spec.title.c_str());
  auto* pending = new PendingMessage{{}, spec.dismissed_answer, std::move(done)};
  for (std::size_t i = 0; i < spec.buttons.size(); ++i) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), spec.buttons[i].label.c_str(), static_cast<gint>(i));
    pending->answers.push_back(spec.buttons[i].answer);
  }
  // The last button becomes the default response.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), static_cast<gint>(spec.buttons.size() - 1));
  // pending is freed only in message_answered, so it lives until the dialog answers.
  g_signal_connect(dialog, "response", G_CALLBACK(message_answered), pending);
  gtk_widget_show_all(dialog);
  gtk_window_present(GTK_WINDOW(dialog));
}

void show_file_dialog(const FileDialogSpec& spec, GtkWindow* parent,
                      std::move_only_function<void(std::optional<std::vector<std::string>>)> done) {
  GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
  if (spec.mode == FileDialogMode::save) {
    action = GTK_FILE_CHOOSER_ACTION_SAVE;
  } else if (spec.directory) {
    action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
  }
  const char* accept = spec.mode == FileDialogMode::save ? "_Save" : "_Open";
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(spec.title.c_str(), parent, action, accept, "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  // The chooser is modal only when it has a parent window.
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), parent != nullptr);
  // Local-only keeps every choice a local filename, which chosen_paths reads.
  gtk_file_chooser_set_local_only(chooser, TRUE);
  // Multiple selection applies only in open mode, which includes folder selection. Save always
  // yields a single path.
  gtk_file_chooser_set_select_multiple(chooser, spec.mode == FileDialogMode::open && spec.multiple);
  gtk_file_chooser_set_create_folders(chooser, spec.can_create_directories);
  if (spec.mode == FileDialogMode::save)
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  for (const FileFilter& filter : spec.filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const std::string& pattern : filter.patterns) {
      gtk_file_filter_add_pattern(gtk_filter, pattern.c_str());
    }
    gtk_file_chooser_add_filter(chooser, gtk_filter);  // the chooser takes the reference
  }
  place_at_default_path(chooser, spec);
  // The chooser keeps its creation reference until files_answered adopts and drops it. That keeps
  // it alive while it is shown.
  g_signal_connect(dialog, "response", G_CALLBACK(files_answered),
                   new PendingFiles{std::move(done)});
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace korvane::services
