// The pure parts of the clipboard, dialog, shell and notification services: how the page's
// arguments are read and what they turn into, with the texts the page sees when they are wrong.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "host/services/clipboard/clipboard_image.h"
#include "host/services/dialog/dialog_options.h"
#include "host/services/notification/desktop_notifications.h"
#include "host/services/notification/notification_request.h"
#include "host/services/shell_open/shell_open_rule.h"

namespace korvane::services {
namespace {

using nlohmann::json;

// ---- clipboard images ------------------------------------------------------------------------

TEST(ClipboardImage, ReadsPixelsOfTheStatedSize) {
  // Two pixels of four bytes each: rgba must hold exactly width * height * 4 = 2 * 1 * 4 = 8
  // bytes, with values up to 255 kept as they are.
  const json value = {{"width", 2}, {"height", 1}, {"rgba", {1, 2, 3, 4, 250, 251, 252, 255}}};
  auto image = read_clipboard_image(value, "write_image", "image");
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(image->width, 2u);
  EXPECT_EQ(image->height, 1u);
  EXPECT_EQ(image->rgba, (std::vector<std::uint8_t>{1, 2, 3, 4, 250, 251, 252, 255}));
  // Writing the parsed image back as JSON must reproduce the map it came from.
  EXPECT_EQ(clipboard_image_json(*image), value);
}

TEST(ClipboardImage, RefusesWhatCannotBeAnImage) {
  struct Case {
    const char* what;
    json value;
    const char* reason;
  };
  // The 16385 case has an empty rgba that would also fail the byte count, yet the width range is
  // reported, so sides are checked before the count; the short pixels case shows the count as 2 *
  // 2 * 4 = 16 against the 4 given.
  const Case cases[] = {
      {"not a map", json::array(), "expected a map with width, height and rgba"},
      {"no width", {{"height", 1}, {"rgba", {0, 0, 0, 0}}}, "`width` must be a whole number"},
      {"fractional height",
       {{"width", 1}, {"height", 1.5}, {"rgba", {0, 0, 0, 0}}},
       "`height` must be a whole number"},
      {"zero width",
       {{"width", 0}, {"height", 1}, {"rgba", json::array()}},
       "`width` must be between 1 and 16384"},
      {"side too large",
       {{"width", 16385}, {"height", 1}, {"rgba", json::array()}},
       "`width` must be between 1 and 16384"},
      {"short pixels",
       {{"width", 2}, {"height", 2}, {"rgba", {0, 0, 0, 0}}},
       "`rgba` holds 4 bytes, width * height * 4 is 16"},
      {"byte out of range",
       {{"width", 1}, {"height", 1}, {"rgba", {0, 256, 0, 0}}},
       "`rgba` must be a list of bytes"},
      {"negative byte",
       {{"width", 1}, {"height", 1}, {"rgba", {0, -1, 0, 0}}},
       "`rgba` must be a list of bytes"},
      {"pixels as text",
       {{"width", 1}, {"height", 1}, {"rgba", "AAAA"}},
       "`rgba` must be a list of bytes"},
  };
  for (const Case& c : cases) {
    // The names passed here become the prefix of each error text below.
    auto image = read_clipboard_image(c.value, "write_image", "image");
    ASSERT_FALSE(image) << c.what;
    EXPECT_EQ(image.error(),
              std::string("invalid args `image` for command `write_image`: ") + c.reason)
        << c.what;
  }
}

// ---- message dialogs -------------------------------------------------------------------------

MessageDialogSpec message_spec(const json& args) {
  // A failed read is reported as a test failure and a default spec is returned, so the caller's
  // field checks still run rather than touching an empty result.
  auto spec = read_message_dialog(ServiceArguments("message", &args));
  EXPECT_TRUE(spec) << spec.error();
  return spec.value_or(MessageDialogSpec{});
}

TEST(MessageDialog, ButtonPresetsAndTheAnswerOnClosing) {
  struct Case {
    json buttons;
    std::vector<DialogButton> expected;
    const char* dismissed;
  };
  // Each expected list puts the cautious button first and the affirmative last; the answer on
  // closing is the cancel label, else the no label, else ok, so a map holding only ok answers that
  // ok label when closed. A null buttons value behaves like the Ok preset.
  const Case cases[] = {
      {nullptr, {{"OK", "Ok"}}, "Ok"},
      {"Ok", {{"OK", "Ok"}}, "Ok"},
      {"OkCancel", {{"Cancel", "Cancel"}, {"OK", "Ok"}}, "Cancel"},
      {"YesNo", {{"No", "No"}, {"Yes", "Yes"}}, "No"},
      {"YesNoCancel", {{"Cancel", "Cancel"}, {"No", "No"}, {"Yes", "Yes"}}, "Cancel"},
      {{{"ok", "Delete"}, {"cancel", "Keep"}}, {{"Keep", "Keep"}, {"Delete", "Delete"}}, "Keep"},
      {{{"ok", "Send"}, {"no", "Discard"}, {"cancel", "Back"}},
       {{"Back", "Back"}, {"Discard", "Discard"}, {"Send", "Send"}},
       "Back"},
      {{{"ok", "Fine"}}, {{"Fine", "Fine"}}, "Fine"},
  };
  for (const Case& c : cases) {
    // The buttons key is present even when its value is null, so an explicit null must read as the
    // Ok preset.
    const MessageDialogSpec spec = message_spec({{"message", "m"}, {"buttons", c.buttons}});
    EXPECT_EQ(spec.buttons, c.expected) << c.buttons.dump();
    EXPECT_EQ(spec.dismissed_answer, c.dismissed) << c.buttons.dump();
  }
}

TEST(MessageDialog, KindTitleAndMessage) {
  // Without a kind the dialog is info.
  EXPECT_EQ(message_spec({{"message", "m"}}).kind, MessageKind::info);
  EXPECT_EQ(message_spec({{"message", "m"}, {"kind", "warning"}}).kind, MessageKind::warning);
  EXPECT_EQ(message_spec({{"message", "m"}, {"kind", "error"}}).kind, MessageKind::error);
  // The message is kept verbatim, angle brackets and all; a missing title reads as empty, not as
  // an error.
  const MessageDialogSpec spec = message_spec({{"message", "<b>5 < 6</b>"}, {"title", "T"}});
  EXPECT_EQ(spec.message, "<b>5 < 6</b>");
  EXPECT_EQ(spec.title, "T");
  EXPECT_EQ(message_spec({{"message", "m"}}).title, "");
}

TEST(MessageDialog, RefusesWrongArguments) {
  struct Case {
    json args;
    const char* error;
  };
  // Each text names the failing key and the command, then the reason; a missing message names both
  // key and command message, and a buttons map must carry a non-empty ok label.
  const Case cases[] = {
      {json::object(),
       "invalid args `message` for command `message`: command message missing required key "
       "message"},
      {{{"message", "m"}, {"kind", "question"}},
       "invalid args `kind` for command `message`: unknown variant `question`, expected one of "
       "info, warning, error"},
      {{{"message", "m"}, {"buttons", "OkNo"}},
       "invalid args `buttons` for command `message`: unknown variant \"OkNo\", expected one of "
       "Ok, OkCancel, YesNo, YesNoCancel"},
      {{{"message", "m"}, {"buttons", {{"cancel", "Back"}}}},
       "invalid args `buttons` for command `message`: `ok` is required"},
      {{{"message", "m"}, {"buttons", {{"ok", ""}}}},
       "invalid args `buttons` for command `message`: `ok` must be a non-empty text"},
      {{{"message", "m"}, {"buttons", 3}},
       "invalid args `buttons` for command `message`: expected a preset name or a map of labels"},
  };
  for (const Case& c : cases) {
    auto spec = read_message_dialog(ServiceArguments("message", &c.args));
    ASSERT_FALSE(spec) << c.args.dump();
    EXPECT_EQ(spec.error(), c.error);
  }
}

// ---- file dialogs ----------------------------------------------------------------------------

TEST(FileDialog, OptionsOfOpenAndSave) {
  // Open defaults: can_create_directories is true and the title is Open File; extensions become
  // case-blind patterns, with a leading dot and letter case dropped, e.g. .DOCX becomes
  // *.[dD][oO][cC][xX].
  const json open_args = {{"multiple", true},
                          {"defaultPath", "/home/u/report.pdf"},
                          {"filters",
                           {{{"name", "Documents"}, {"extensions", {"pdf", ".DOCX"}}},
                            {{"name", "All"}, {"extensions", {"*"}}}}}};
  auto open = read_file_dialog(FileDialogMode::open, ServiceArguments("open", &open_args));
  ASSERT_TRUE(open) << open.error();
  EXPECT_TRUE(open->multiple);
  EXPECT_FALSE(open->directory);
  EXPECT_TRUE(open->can_create_directories);
  EXPECT_EQ(open->title, "Open File");
  EXPECT_EQ(open->default_path, "/home/u/report.pdf");
  EXPECT_EQ(open->filters,
            (std::vector<FileFilter>{{"Documents", {"*.[pP][dD][fF]", "*.[dD][oO][cC][xX]"}},
                                     {"All", {"*"}}}));

  // Choosing a folder changes the title to Open Folder and drops the filters, which only make
  // sense for files.
  const json folder_args = {{"directory", true},
                            {"filters", {{{"name", "x"}, {"extensions", {"a"}}}}}};
  auto folder = read_file_dialog(FileDialogMode::open, ServiceArguments("open", &folder_args));
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(folder->title, "Open Folder");
  EXPECT_TRUE(folder->filters.empty());

  // `multiple` and `directory` belong to opening; a save dialog ignores them.
  const json save_args = {{"title", "Export"}, {"multiple", true}, {"canCreateDirectories", false}};
  // A given title and canCreateDirectories false are kept; without defaultPath the default path
  // stays empty.
  auto save = read_file_dialog(FileDialogMode::save, ServiceArguments("save", &save_args));
  ASSERT_TRUE(save) << save.error();
  EXPECT_EQ(save->title, "Export");
  EXPECT_FALSE(save->multiple);
  EXPECT_FALSE(save->can_create_directories);
  EXPECT_FALSE(save->default_path);
}

TEST(FileDialog, RefusesWrongArguments) {
  struct Case {
    FileDialogMode mode;
    json args;
    const char* error;
  };
  // The command name in each error follows the mode, because the loop names the arguments open or
  // save accordingly.
  const Case cases[] = {
      {FileDialogMode::open,
       {{"multiple", "yes"}},
       "invalid args `multiple` for command `open`: expected a boolean"},
      {FileDialogMode::save,
       {{"filters", {{{"name", "x"}}}}},
       "invalid args `filters` for command `save`: a filter needs an `extensions` list"},
      {FileDialogMode::open,
       {{"filters", {{{"extensions", {"a"}}}}}},
       "invalid args `filters` for command `open`: a filter needs a `name` text"},
      {FileDialogMode::open,
       {{"filters", {{{"name", "x"}, {"extensions", {1}}}}}},
       "invalid args `filters` for command `open`: extensions must be texts"},
      {FileDialogMode::save,
       {{"title", 5}},
       "invalid args `title` for command `save`: invalid type: integer `5`, expected a string"},
  };
  for (const Case& c : cases) {
    auto spec = read_file_dialog(
        c.mode, ServiceArguments(c.mode == FileDialogMode::open ? "open" : "save", &c.args));
    ASSERT_FALSE(spec) << c.args.dump();
    EXPECT_EQ(spec.error(), c.error);
  }
}

TEST(FileDialog, ExtensionPatternsIgnoreCaseAndTakeSignsLiterally) {
  // Each letter becomes a bracket of its lower and upper forms, digits and inner dots stay, a
  // leading dot is dropped, an empty or * extension means all files, and glob signs are bracketed
  // so they match themselves: a* gives *.[aA][*].
  const std::pair<const char*, const char*> cases[] = {
      {"pdf", "*.[pP][dD][fF]"},
      {".png", "*.[pP][nN][gG]"},
      {"*", "*"},
      {"", "*"},
      {"tar.gz", "*.[tT][aA][rR].[gG][zZ]"},
      {"mp3", "*.[mM][pP]3"},
      {"a*", "*.[aA][*]"},
      {"[x]", "*.[[][xX][]]"},
  };
  for (const auto& [extension, pattern] : cases) {
    EXPECT_EQ(extension_pattern(extension), pattern) << extension;
  }
}

TEST(FileDialog, StartLocationAndAnswer) {
  // With the second argument true the whole path is the folder and no name is proposed; with false
  // the path splits into parent folder and file name, and a bare name gives no folder.
  EXPECT_EQ(start_location("/home/u/docs", true), (StartLocation{"/home/u/docs", std::nullopt}));
  EXPECT_EQ(start_location("/home/u/report.pdf", false), (StartLocation{"/home/u", "report.pdf"}));
  EXPECT_EQ(start_location("report.pdf", false), (StartLocation{std::nullopt, "report.pdf"}));

  FileDialogSpec single;
  FileDialogSpec multiple;
  multiple.multiple = true;
  FileDialogSpec save;
  save.mode = FileDialogMode::save;
  save.multiple = true;  // never set by the reader; the answer is still one path
  const std::vector<std::string> two{"/a", "/b"};
  // A cancel or an empty list answers null; a single open takes the first path, a multiple open
  // the whole list, and a save always one path even when multiple is set.
  EXPECT_EQ(file_dialog_answer(single, std::nullopt), nullptr);
  EXPECT_EQ(file_dialog_answer(multiple, std::vector<std::string>{}), nullptr);
  EXPECT_EQ(file_dialog_answer(single, two), "/a");
  EXPECT_EQ(file_dialog_answer(multiple, two), json(two));
  EXPECT_EQ(file_dialog_answer(save, two), "/a");
}

// ---- shell open ------------------------------------------------------------------------------

TEST(ShellOpenRule, DefaultAdmitsWebMailAndPhoneAddressesOnly) {
  // The default admits only http, https, mailto and tel addresses; the scheme must match in lower
  // case at the very start, and https with nothing after it is refused.
  const ShellOpenRule rule;
  const std::pair<const char*, bool> cases[] = {
      {"https://example.org/a", true},
      {"http://example.org", true},
      {"mailto:a@b.c", true},
      {"tel:+4912345", true},
      {"HTTPS://example.org", false},
      {"file:///etc/passwd", false},
      {"/etc/passwd", false},
      {"javascript:alert(1)", false},
      {"https://", false},
      {"ftp://example.org", false},
      {"", false},
      {" https://x", false},
  };
  for (const auto& [target, allowed] : cases) EXPECT_EQ(rule.allows(target), allowed) << target;
}

TEST(ShellOpenRule, ConfigurationSwitchesOffOrReplacesTheRule) {
  // An empty configuration and open true both give the default rule, open false refuses
  // everything, and a text is taken as a pattern.
  auto fallback = ShellOpenRule::from_config(json::object());
  ASSERT_TRUE(fallback);
  EXPECT_TRUE(fallback->allows("https://x"));
  auto on = ShellOpenRule::from_config({{"open", true}});
  ASSERT_TRUE(on);
  EXPECT_TRUE(on->allows("mailto:x"));
  EXPECT_FALSE(on->allows("file:///x"));
  auto off = ShellOpenRule::from_config({{"open", false}});
  ASSERT_TRUE(off);
  EXPECT_FALSE(off->allows("https://x"));
  auto pattern = ShellOpenRule::from_config({{"open", "^https://intranet\\.example/.*"}});
  ASSERT_TRUE(pattern);
  EXPECT_TRUE(pattern->allows("https://intranet.example/page"));
  // The pattern must match the whole target, not a part of it.
  EXPECT_FALSE(pattern->allows("xhttps://intranet.example/page"));
  EXPECT_FALSE(pattern->allows("https://example.org"));

  // A pattern that does not compile, a number, or a configuration that is not a map all fail to
  // build a rule.
  EXPECT_FALSE(ShellOpenRule::from_config({{"open", "("}}));
  EXPECT_FALSE(ShellOpenRule::from_config({{"open", 1}}));
  EXPECT_FALSE(ShellOpenRule::from_config("open"));
}

// ---- notifications ---------------------------------------------------------------------------

TEST(NotificationRequest, ReadsTheOptions) {
  // Option keys in camel case fill the matching fields; silent stays false when not given, and
  // extra is kept as the raw JSON value.
  const json options = {{"id", 7},          {"title", "New order"}, {"body", "SO-12"},
                        {"icon", "mail"},   {"sound", "bell"},      {"actionTypeId", "order"},
                        {"channelId", "c"}, {"group", "g"},         {"extra", {{"k", 1}}}};
  auto request = read_notification(options, "notify", "options");
  ASSERT_TRUE(request) << request.error();
  EXPECT_EQ(request->id, 7);
  EXPECT_EQ(request->title, "New order");
  EXPECT_EQ(request->body, "SO-12");
  EXPECT_EQ(request->icon, "mail");
  EXPECT_EQ(request->sound, "bell");
  EXPECT_FALSE(request->silent);
  EXPECT_EQ(request->action_type_id, "order");
  EXPECT_EQ(request->channel_id, "c");
  EXPECT_EQ(request->group, "g");
  EXPECT_EQ(request->extra, (json{{"k", 1}}));

  // Only title is required: id is then absent, body empty and extra null.
  auto bare = read_notification({{"title", "t"}}, "notify", "options");
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->id);
  EXPECT_EQ(bare->body, "");
  EXPECT_TRUE(bare->extra.is_null());
}

TEST(NotificationRequest, RefusesWrongOptions) {
  // An id must be an integer, so both the text 7 and 1.5 are refused; silent must be a real
  // boolean, so 1 is refused.
  const std::pair<json, const char*> cases[] = {
      {"title", "expected a map of notification options"},
      {json::object(), "`title` is required"},
      {{{"title", 3}}, "`title` must be a text"},
      {{{"title", "t"}, {"body", false}}, "`body` must be a text"},
      {{{"title", "t"}, {"id", "7"}}, "`id` must be a whole number"},
      {{{"title", "t"}, {"id", 1.5}}, "`id` must be a whole number"},
      {{{"title", "t"}, {"silent", 1}}, "`silent` must be a boolean"},
  };
  for (const auto& [options, reason] : cases) {
    auto request = read_notification(options, "show", "options");
    ASSERT_FALSE(request) << options.dump();
    EXPECT_EQ(request.error(), std::string("invalid args `options` for command `show`: ") + reason);
  }
}

TEST(NotificationRequest, ActionTypesChannelsAndIds) {
  // dbus_action_list flattens actions into id and title pairs after a leading default entry with
  // an empty title.
  auto types =
      read_action_types({{{"id", "order"}, {"actions", {{{"id", "open"}, {"title", "Open"}}}}}});
  ASSERT_TRUE(types) << types.error();
  ASSERT_EQ(types->size(), 1u);
  EXPECT_EQ((*types)[0].actions, (std::vector<NotificationAction>{{"open", "Open"}}));
  EXPECT_EQ(dbus_action_list((*types)[0].actions),
            (std::vector<std::string>{"default", "", "open", "Open"}));
  // An action may not use the id default, which dbus_action_list puts first; a type without
  // actions, or a map in place of a list, is refused.
  EXPECT_FALSE(
      read_action_types({{{"id", "x"}, {"actions", {{{"id", "default"}, {"title", "D"}}}}}}));
  EXPECT_FALSE(read_action_types({{{"id", "x"}}}));
  EXPECT_FALSE(read_action_types(json::object()));

  // A channel needs a non-empty id and a name.
  EXPECT_TRUE(read_channel({{"id", "orders"}, {"name", "Orders"}, {"importance", 3}}));
  EXPECT_FALSE(read_channel({{"id", ""}, {"name", "Orders"}}));
  EXPECT_FALSE(read_channel({{"id", "orders"}}));

  // Ids may be bare numbers or maps with an id, mixed in one list; a numeric text or a map in
  // place of a list is refused.
  auto ids = read_notification_ids({1, {{"id", 2}}}, "remove_active", "notifications");
  ASSERT_TRUE(ids);
  EXPECT_EQ(*ids, (std::vector<std::int64_t>{1, 2}));
  EXPECT_FALSE(read_notification_ids({"1"}, "cancel", "notifications"));
  EXPECT_FALSE(read_notification_ids(json::object(), "cancel", "notifications"));
}

TEST(NotificationRequest, NotifyCallParameters) {
  NotificationRequest request;
  request.title = "T";
  request.body = "B";
  request.icon = "dialog-information";
  request.sound = "bell";
  // ref_sink takes ownership of the floating result so the unref below frees it; the tuple is app
  // name, replaced id, icon, title, body, actions, hints and timeout -1, with desktop-entry and
  // sound-name as hints.
  GVariant* parameters = g_variant_ref_sink(
      notify_parameters(request, 5, "Korvane", "korvane", dbus_action_list({{"open", "Open"}})));
  // FALSE prints values without type annotations, so the text compares as plain values.
  gchar* text = g_variant_print(parameters, FALSE);
  EXPECT_STREQ(text,
               "('Korvane', 5, 'dialog-information', 'T', 'B', ['default', '', 'open', 'Open'], "
               "{'desktop-entry': <'korvane'>, 'sound-name': <'bell'>}, -1)");
  g_free(text);
  g_variant_unref(parameters);

  request.silent = true;  // a silent notification plays no sound, even a named one
  // An empty desktop entry name leaves out the desktop-entry hint, and silent swaps sound-name for
  // suppress-sound.
  parameters = g_variant_ref_sink(notify_parameters(request, 0, "Korvane", "", {}));
  text = g_variant_print(parameters, FALSE);
  EXPECT_STREQ(text,
               "('Korvane', 0, 'dialog-information', 'T', 'B', [], "
               "{'suppress-sound': <true>}, -1)");
  g_free(text);
  g_variant_unref(parameters);
}

}  // namespace
}  // namespace korvane::services
