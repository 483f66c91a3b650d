#pragma once
// What the page asks of a dialog, read from its call's arguments, and the answers it gets back.
// No GTK here: the dialogs themselves are built from these records.

#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "host/framework/services/service_arguments.h"

namespace korvane::services {

enum class MessageKind { info, warning, error };

struct DialogButton {
  std::string label;   // shown on the button
  std::string answer;  // what the page receives when it is pressed
  bool operator==(const DialogButton&) const = default;
};

struct MessageDialogSpec {
  std::string title;
  std::string message;
  MessageKind kind = MessageKind::info;
  std::vector<DialogButton> buttons;  // in the order shown; the last one is the default
  // The answer when the dialog is closed without a button (Escape, the close button).
  std::string dismissed_answer;
};

// `message` {message, title?, kind? ("info", "warning", "error"), buttons?}. buttons is one of
// "Ok", "OkCancel", "YesNo", "YesNoCancel" (answers "Ok", "Cancel", "Yes", "No") or labels of
// the page's own {ok, no?, cancel?} (answers are the labels).
std::expected<MessageDialogSpec, std::string> read_message_dialog(const ServiceArguments& args);

struct FileFilter {
  std::string name;
  std::vector<std::string> patterns;  // glob patterns, matched by the file chooser
  bool operator==(const FileFilter&) const = default;
};

enum class FileDialogMode { open, save };

struct FileDialogSpec {
  FileDialogMode mode = FileDialogMode::open;
  std::string title;
  std::optional<std::string> default_path;
  bool multiple = false;   // open only
  bool directory = false;  // open only: choose folders instead of files
  bool can_create_directories = true;
  std::vector<FileFilter> filters;
};

// `open` {title?, defaultPath?, multiple?, directory?, filters?, canCreateDirectories?} and `save`
// {title?, defaultPath?, filters?, canCreateDirectories?}; filters is a list of
// {name, extensions: ["pdf", "png", ...]}.
std::expected<FileDialogSpec, std::string> read_file_dialog(FileDialogMode mode,
                                                            const ServiceArguments& args);

// The glob pattern of one extension, letter case ignored: "pdf" gives "*.[pP][dD][fF]"; "*"
// gives "*" (every file); a leading "." is dropped.
std::string extension_pattern(std::string_view extension);

// Where a chooser starts for `default_path`: an existing folder is opened as it is; otherwise
// its parent folder is opened and its last component is the proposed (save) or selected (open)
// name.
struct StartLocation {
  std::optional<std::string> folder;
  std::optional<std::string> name;
  bool operator==(const StartLocation&) const = default;
};
StartLocation start_location(const std::string& default_path, bool is_existing_folder);

// The page's answer: null when cancelled; one path; or, for `multiple`, the list of paths.
nlohmann::json file_dialog_answer(const FileDialogSpec& spec,
                                  const std::optional<std::vector<std::string>>& chosen);

}  // namespace korvane::services
