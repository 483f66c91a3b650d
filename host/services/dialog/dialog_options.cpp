/*
 * Turns the JSON arguments of a dialog call into MessageDialogSpec and FileDialogSpec records, and
 * turns a chooser's result back into the page's answer. read_message_dialog and read_file_dialog
 * read one field after another through ServiceArguments and stop at the first error. read_buttons
 * and read_filters handle the nested values. extension_pattern builds the glob that each filter
 * extension becomes, start_location splits a default path into a folder and a name, and
 * file_dialog_answer shapes the chosen paths.
 */
#include "host/services/dialog/dialog_options.h"

#include <cctype>
#include <filesystem>

namespace korvane::services {
namespace {

// Every refusal has this shape: operation "message" and key "kind" give "invalid args `kind` for
// command `message`: " followed by the reason.
std::string invalid(std::string_view operation, std::string_view key, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(operation) +
         "`: " + std::string(reason);
}

// A null value gives `fallback`. An error from reading the value is passed on unchanged, and any
// value other than a JSON boolean is refused.
std::expected<bool, std::string> optional_flag(const ServiceArguments& args,
                                               std::string_view operation, std::string_view key,
                                               bool fallback) {
  auto value = args.optional_value(key);
  if (!value) return std::unexpected(value.error());
  if (value->is_null()) return fallback;
  if (!value->is_boolean()) return std::unexpected(invalid(operation, key, "expected a boolean"));
  return value->get<bool>();
}

std::expected<std::vector<DialogButton>, std::string> read_buttons(const nlohmann::json& value) {
  using Buttons = std::vector<DialogButton>;
  // Presets put Cancel or No first and the affirmative button last, because the last button is the
  // default and the first one becomes the dismissed answer. Null, meaning no buttons were given,
  // yields a single OK.
  if (value.is_null() || value == "Ok") return Buttons{{"OK", "Ok"}};
  if (value == "OkCancel") return Buttons{{"Cancel", "Cancel"}, {"OK", "Ok"}};
  if (value == "YesNo") return Buttons{{"No", "No"}, {"Yes", "Yes"}};
  if (value == "YesNoCancel") return Buttons{{"Cancel", "Cancel"}, {"No", "No"}, {"Yes", "Yes"}};
  // Any other string is an unknown preset name. dump() keeps the JSON quotes, so the message
  // reads, for example, unknown variant "Maybe".
  if (value.is_string()) {
    return std::unexpected(invalid(
        "message", "buttons",
        "unknown variant " + value.dump() + ", expected one of Ok, OkCancel, YesNo, YesNoCancel"));
  }
  if (!value.is_object()) {
    return std::unexpected(
        invalid("message", "buttons", "expected a preset name or a map of labels"));
  }
  // Each label has three outcomes: an error, no label (absent or null), or a non-empty text.
  auto label = [&](const char* key) -> std::expected<std::optional<std::string>, std::string> {
    const auto it = value.find(key);
    if (it == value.end() || it->is_null()) return std::nullopt;
    if (!it->is_string() || it->get<std::string>().empty()) {
      return std::unexpected(
          invalid("message", "buttons", std::string("`") + key + "` must be a non-empty text"));
    }
    return it->get<std::string>();
  };
  auto ok = label("ok");
  if (!ok) return std::unexpected(ok.error());
  if (!*ok) return std::unexpected(invalid("message", "buttons", "`ok` is required"));
  auto no = label("no");
  if (!no) return std::unexpected(no.error());
  auto cancel = label("cancel");
  if (!cancel) return std::unexpected(cancel.error());
  // The list is built in the preset order, cancel and no first and ok last, and each label doubles
  // as its answer. For example, {ok: "Save", cancel: "Discard"} gives the buttons Discard then
  // Save, and dismissing the dialog answers "Discard". Because ok is required, the list is never
  // empty.
  Buttons buttons;
  if (*cancel) buttons.push_back({**cancel, **cancel});
  if (*no) buttons.push_back({**no, **no});
  buttons.push_back({**ok, **ok});
  return buttons;
}

// Null gives no filters. Each entry needs a string `name` and an array of string `extensions`, and
// each extension becomes one glob. The first bad entry refuses the whole list.
std::expected<std::vector<FileFilter>, std::string> read_filters(const nlohmann::json& value,
                                                                 std::string_view operation) {
  std::vector<FileFilter> filters;
  if (value.is_null()) return filters;
  const auto bad = [&](std::string_view reason) {
    return std::unexpected(invalid(operation, "filters", reason));
  };
  if (!value.is_array()) return bad("expected a list of {name, extensions}");
  for (const auto& entry : value) {
    if (!entry.is_object()) return bad("expected a list of {name, extensions}");
    const auto name = entry.find("name");
    if (name == entry.end() || !name->is_string()) return bad("a filter needs a `name` text");
    const auto extensions = entry.find("extensions");
    if (extensions == entry.end() || !extensions->is_array()) {
      return bad("a filter needs an `extensions` list");
    }
    FileFilter filter{name->get<std::string>(), {}};
    for (const auto& extension : *extensions) {
      if (!extension.is_string()) return bad("extensions must be texts");
      filter.patterns.push_back(extension_pattern(extension.get<std::string>()));
    }
    filters.push_back(std::move(filter));
  }
  return filters;
}

}  // namespace

// `message` is required. A missing title becomes the empty text.
std::expected<MessageDialogSpec, std::string> read_message_dialog(const ServiceArguments& args) {
  MessageDialogSpec spec;
  auto message = args.text("message");
  if (!message) return std::unexpected(message.error());
  spec.message = std::move(*message);
  auto title = args.optional_text("title");
  if (!title) return std::unexpected(title.error());
  spec.title = title->value_or("");

  auto kind = args.optional_text("kind");
  if (!kind) return std::unexpected(kind.error());
  // An absent kind means info. Any text other than the three names is refused.
  if (!*kind || **kind == "info") {
    spec.kind = MessageKind::info;
  } else if (**kind == "warning") {
    spec.kind = MessageKind::warning;
  } else if (**kind == "error") {
    spec.kind = MessageKind::error;
  } else {
    return std::unexpected(
        invalid("message", "kind",
                "unknown variant `" + **kind + "`, expected one of info, warning, error"));
  }

  // read_buttons never succeeds with an empty list, so the first button below always exists to
  // serve as the dismissed answer.
  auto buttons_value = args.optional_value("buttons");
  if (!buttons_value) return std::unexpected(buttons_value.error());
  auto buttons = read_buttons(*buttons_value);
  if (!buttons) return std::unexpected(buttons.error());
  spec.buttons = std::move(*buttons);
  // Closing the dialog means the most cautious choice offered: the first button (Cancel, else
  // No), or the only one.
  spec.dismissed_answer = spec.buttons.front().answer;
  return spec;
}

std::expected<FileDialogSpec, std::string> read_file_dialog(FileDialogMode mode,
                                                            const ServiceArguments& args) {
  // The operation name appears only in refusal texts.
  const std::string_view operation = mode == FileDialogMode::open ? "open" : "save";
  FileDialogSpec spec;
  spec.mode = mode;
  auto title = args.optional_text("title");
  if (!title) return std::unexpected(title.error());
  auto default_path = args.optional_text("defaultPath");
  if (!default_path) return std::unexpected(default_path.error());
  // An empty defaultPath is treated the same as none.
  if (*default_path && !(*default_path)->empty()) spec.default_path = **default_path;

  // `multiple` and `directory` are read only for open. A save call's values for them are ignored,
  // and both stay false.
  if (mode == FileDialogMode::open) {
    auto multiple = optional_flag(args, operation, "multiple", false);
    if (!multiple) return std::unexpected(multiple.error());
    spec.multiple = *multiple;
    auto directory = optional_flag(args, operation, "directory", false);
    if (!directory) return std::unexpected(directory.error());
    spec.directory = *directory;
  }
  auto create = optional_flag(args, operation, "canCreateDirectories", true);
  if (!create) return std::unexpected(create.error());
  spec.can_create_directories = *create;

  auto filters_value = args.optional_value("filters");
  if (!filters_value) return std::unexpected(filters_value.error());
  // Filters are checked even for a folder chooser, so a malformed list is refused there too,
  // although it is then dropped.
  auto filters = read_filters(*filters_value, operation);
  if (!filters) return std::unexpected(filters.error());
  // A folder chooser shows no files to filter.
  if (!spec.directory) spec.filters = std::move(*filters);

  // An empty title falls back to a default just as an absent one does. For example, open with
  // directory true gets "Open Folder".
  if (*title && !(*title)->empty()) {
    spec.title = **title;
  } else if (mode == FileDialogMode::save) {
    spec.title = "Save File";
  } else {
    spec.title = spec.directory ? "Open Folder" : "Open File";
  }
  return spec;
}

// Only one leading dot is dropped. ".7z" gives "*.7[zZ]", "." alone gives "*", and "a?b" gives
// "*.[aA][?][bB]". Digits, dots and other characters are copied as they are.
std::string extension_pattern(std::string_view extension) {
  if (extension.starts_with('.')) extension.remove_prefix(1);
  if (extension.empty() || extension == "*") return "*";
  std::string pattern = "*.";
  for (const char c : extension) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(u));
      pattern += static_cast<char>(std::toupper(u));
      pattern += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
      // Taken literally: an extension names a suffix, not a pattern.
      pattern += '[';
      pattern += c;
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

// "/home/u/report.pdf" gives folder "/home/u" and name "report.pdf". "report.pdf" gives only the
// name, and "/a/b/" gives only folder "/a/b". For "/" the parent path equals the path and there is
// no filename, so both stay empty.
StartLocation start_location(const std::string& default_path, bool is_existing_folder) {
  if (is_existing_folder) return {default_path, std::nullopt};
  const std::filesystem::path path(default_path);
  StartLocation location;
  if (path.has_parent_path() && path.parent_path() != path) {
    location.folder = path.parent_path().string();
  }
  if (path.has_filename()) location.name = path.filename().string();
  return location;
}

nlohmann::json file_dialog_answer(const FileDialogSpec& spec,
                                  const std::optional<std::vector<std::string>>& chosen) {
  // An empty list counts as a cancel. A multiple open answers a list even when it holds one path.
  // Every other case answers the first path alone.
  if (!chosen || chosen->empty()) return nullptr;
  if (spec.mode == FileDialogMode::open && spec.multiple) return *chosen;
  return chosen->front();
}

}  // namespace korvane::services
