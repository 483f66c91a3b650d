#pragma once
// The GTK dialogs behind the dialog service. Main thread only. Each dialog is modal to `parent`
// (when given) and answers once through `done`, on the main loop, when the user closes it.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/services/dialog/dialog_options.h"

typedef struct _GtkWindow GtkWindow;

namespace korvane::services {

// `done` gets the answer of the pressed button, or the dialog's answer for being dismissed.
void show_message_dialog(const MessageDialogSpec& spec, GtkWindow* parent,
                         std::move_only_function<void(std::string)> done);

// `done` gets the chosen paths, or nothing when the user cancelled.
void show_file_dialog(const FileDialogSpec& spec, GtkWindow* parent,
                      std::move_only_function<void(std::optional<std::vector<std::string>>)> done);

}  // namespace korvane::services
