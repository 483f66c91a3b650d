// How the dialog service reads the page's arguments and what its dialogs answer, with the texts
// the page sees when the arguments are wrong.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "host/services/dialog/dialog_options.h"

namespace korvane::services {
namespace {

using nlohmann::json;

// The args are read as the "message" command; a failure is reported as a test failure, and a
// default spec is returned so the table loops keep going.
MessageDialogSpec message_spec(const json& args) {
  auto spec = read_message_dialog(ServiceArguments("message", &args));
  EXPECT_TRUE(spec) << spec.error();
  return spec.value_or(MessageDialogSpec{});
}

TEST(MessageDialog, ButtonPresetsAndTheAnswerOnClosing) {
  // Each case holds a buttons value, the buttons it should read as in order, and the answer a
  // dialog closed without a choice should give.
  struct Case {
    json buttons;
    std::vector<DialogButton> expected;
    const char* dismissed;
  };
  // Null and "Ok" read the same; in every row the cancelling button comes first and the confirming
  // one last, and the answer on closing is that of the first button, e.g. YesNoCancel gives
  // Cancel, No, Yes and answers Cancel.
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
  // Each row is read with a fixed message, and the dumped buttons value names the failing row.
  for (const Case& c : cases) {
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
  // The message keeps its markup and its bare "<" exactly as given, so the reader escapes nothing.
  const MessageDialogSpec spec = message_spec({{"message", "<b>5 < 6</b>"}, {"title", "T"}});
  EXPECT_EQ(spec.message, "<b>5 < 6</b>");
  EXPECT_EQ(spec.title, "T");
  // A missing title reads as empty text.
  EXPECT_EQ(message_spec({{"message", "m"}}).title, "");
}

TEST(MessageDialog, RefusesWrongArguments) {
  struct Case {
    json args;
    const char* error;
  };
  // Each error names the argument and the command, then the reason; the unknown kind is quoted in
  // backquotes and the unknown preset in double quotes, and both wordings are pinned as they are.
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
  // The ASSERT stops at the first row that reads successfully, since error() is only valid on a
  // failure.
  for (const Case& c : cases) {
    auto spec = read_message_dialog(ServiceArguments("message", &c.args));
    ASSERT_FALSE(spec) << c.args.dump();
    EXPECT_EQ(spec.error(), c.error);
  }
}

// ---- file dialogs ----------------------------------------------------------------------------

TEST(FileDialog, OptionsOfOpenAndSave) {
  // A leading dot or capitals give the same case-blind pattern: "pdf" and ".DOCX" become
  // "*.[pP][dD][fF]" and "*.[dD][oO][cC][xX]".
  const json open_args = {{"multiple", true},
                          {"defaultPath", "/home/u/report.pdf"},
                          {"filters",
                           {{{"name", "Documents"}, {"extensions", {"pdf", ".DOCX"}}},
                            {{"name", "All"}, {"extensions", {"*"}}}}}};
  auto open = read_file_dialog(FileDialogMode::open, ServiceArguments("open", &open_args));
  ASSERT_TRUE(open) << open.error();
  EXPECT_TRUE(open->multiple);
  EXPECT_FALSE(open->directory);
  // canCreateDirectories is not given here yet reads as true, so it defaults to on.
  EXPECT_TRUE(open->can_create_directories);
  // Without a title a file picker is called "Open File", and the folder picker below "Open
  // Folder".
  EXPECT_EQ(open->title, "Open File");
  EXPECT_EQ(open->default_path, "/home/u/report.pdf");
  EXPECT_EQ(open->filters,
            (std::vector<FileFilter>{{"Documents", {"*.[pP][dD][fF]", "*.[dD][oO][cC][xX]"}},
                                     {"All", {"*"}}}));

  // A folder picker drops any filters it is given, as the empty list checked below shows.
  const json folder_args = {{"directory", true},
                            {"filters", {{{"name", "x"}, {"extensions", {"a"}}}}}};
  auto folder = read_file_dialog(FileDialogMode::open, ServiceArguments("open", &folder_args));
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(folder->title, "Open Folder");
  EXPECT_TRUE(folder->filters.empty());

  // `multiple` and `directory` belong to opening; a save dialog ignores them.
  const json save_args = {{"title", "Export"}, {"multiple", true}, {"canCreateDirectories", false}};
  auto save = read_file_dialog(FileDialogMode::save, ServiceArguments("save", &save_args));
  ASSERT_TRUE(save) << save.error();
  EXPECT_EQ(save->title, "Export");
  EXPECT_FALSE(save->multiple);
  // The explicit false for canCreateDirectories is kept, while multiple is dropped for saving.
  EXPECT_FALSE(save->can_create_directories);
  // Without a defaultPath the default path is an empty optional.
  EXPECT_FALSE(save->default_path);
}

TEST(FileDialog, RefusesWrongArguments) {
  struct Case {
    FileDialogMode mode;
    json args;
    const char* error;
  };
  // Wrong booleans and filters get the service's own wording, while a title of the wrong type gets
  // a message that quotes the value and the expected type.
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
  // The command name follows the mode because it appears in every error text.
  for (const Case& c : cases) {
    auto spec = read_file_dialog(
        c.mode, ServiceArguments(c.mode == FileDialogMode::open ? "open" : "save", &c.args));
    ASSERT_FALSE(spec) << c.args.dump();
    EXPECT_EQ(spec.error(), c.error);
  }
}

TEST(FileDialog, ExtensionPatternsIgnoreCaseAndTakeSignsLiterally) {
  // Each letter becomes a bracket of both cases, while digits and dots stay as they are; an empty
  // extension or "*" matches everything, and "*", "[" and "]" are each bracketed so the glob takes
  // them literally.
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
  // A directory default is the folder with no file name, a file path splits into its folder and
  // its name, and a bare name has no folder.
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
  // A cancelled dialog and an empty selection both answer null; a single-choice or save dialog
  // answers its first path as text, and a multiple-choice one answers the whole list as an array.
  EXPECT_EQ(file_dialog_answer(single, std::nullopt), nullptr);
  EXPECT_EQ(file_dialog_answer(multiple, std::vector<std::string>{}), nullptr);
  EXPECT_EQ(file_dialog_answer(single, two), "/a");
  EXPECT_EQ(file_dialog_answer(multiple, two), json(two));
  EXPECT_EQ(file_dialog_answer(save, two), "/a");
}

}  // namespace
}  // namespace korvane::services
