// The clipboard and the dialogs on a real X display (Xvfb): what is written can be read back by
// any program of the display, and the dialogs appear as windows, answer the keys pressed in them
// and hand their answer back once.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "host/services/clipboard/system_clipboard.h"
#include "host/services/dialog/desktop_dialogs.h"

namespace korvane::services {
namespace {

bool wait_until(const std::function<bool()>& done, int seconds = 10) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  return true;
}

// Runs xdotool with these arguments while the main loop keeps running; its standard output.
std::string xdotool(std::vector<std::string> args) {
  std::vector<const char*> argv{"xdotool"};
  for (const auto& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  GError* error = nullptr;
  GSubprocess* process = g_subprocess_newv(argv.data(), G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error);
  EXPECT_NE(process, nullptr) << (error ? error->message : "");
  if (process == nullptr) return "";
  bool finished = false;
  gchar* out = nullptr;
  struct Wait {
    bool* finished;
    gchar** out;
  } wait{&finished, &out};
  g_subprocess_communicate_utf8_async(
      process, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* wait = static_cast<Wait*>(data);
        g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), result, wait->out, nullptr,
                                             nullptr);
        *wait->finished = true;
      },
      &wait);
  EXPECT_TRUE(wait_until([&] { return finished; }));
  std::string text = out ? out : "";
  g_free(out);
  g_object_unref(process);
  return text;
}

// The X id of the visible window with exactly this title, or nothing.
std::string search_window(const std::string& title) {
  std::string id = xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"});
  if (const auto end = id.find('\n'); end != std::string::npos) id.resize(end);
  return id;
}

// As search_window, waiting for the window to appear.
std::string find_window(const std::string& title) {
  std::string id;
  wait_until([&] { return !(id = search_window(title)).empty(); });
  return id;
}

// Gives the window the keyboard and presses `key` in it (no window manager runs under Xvfb).
void press_in(const std::string& window, const std::string& key) {
  xdotool({"windowfocus", window});
  // Focus is asynchronous: let the dialog see it before the key arrives.
  for (int i = 0; i < 30; ++i) {
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  xdotool({"key", "--clearmodifiers", key});
}

class DesktopWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }

  void SetUp() override {
    parent_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(parent_), "desktop services parent");
    gtk_window_set_default_size(GTK_WINDOW(parent_), 400, 300);
    gtk_widget_show_all(parent_);
  }
  void TearDown() override { gtk_widget_destroy(parent_); }

  std::optional<std::string> read_text() {
    bool answered = false;
    std::optional<std::string> text;
    read_clipboard_text([&](std::optional<std::string> value) {
      text = std::move(value);
      answered = true;
    });
    EXPECT_TRUE(wait_until([&] { return answered; }));
    return text;
  }

  std::optional<ClipboardImage> read_image() {
    bool answered = false;
    std::optional<ClipboardImage> image;
    read_clipboard_image([&](std::optional<ClipboardImage> value) {
      image = std::move(value);
      answered = true;
    });
    EXPECT_TRUE(wait_until([&] { return answered; }));
    return image;
  }

  // The clipboard's content for one target, as another program of the display asks for it.
  std::optional<std::string> read_target(const char* target) {
    GtkSelectionData* data = gtk_clipboard_wait_for_contents(
        gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), gdk_atom_intern(target, FALSE));
    if (data == nullptr) return std::nullopt;
    const guchar* bytes = gtk_selection_data_get_data(data);
    const gint length = gtk_selection_data_get_length(data);
    std::optional<std::string> text;
    if (length >= 0) text = std::string(reinterpret_cast<const char*>(bytes), length);
    gtk_selection_data_free(data);
    return text;
  }

  GtkWindow* parent() { return GTK_WINDOW(parent_); }

  GtkWidget* parent_ = nullptr;
};

TEST_F(DesktopWindowTest, ClipboardTextRoundTripAndClear) {
  write_clipboard_text("Quotation QT-0042 — ünïcode");
  EXPECT_EQ(read_text(), "Quotation QT-0042 — ünïcode");
  EXPECT_EQ(read_target("UTF8_STRING"), "Quotation QT-0042 — ünïcode");

  clear_clipboard();
  EXPECT_EQ(read_text(), std::nullopt);
  EXPECT_EQ(read_image(), std::nullopt);
}

TEST_F(DesktopWindowTest, ClipboardHtmlWithTextAlternative) {
  write_clipboard_html("<b>Bold</b> order", std::string("Bold order"));
  EXPECT_EQ(read_target("text/html"), "<b>Bold</b> order");
  EXPECT_EQ(read_text(), "Bold order");

  // Without an alternative, programs that take only text get the HTML as it is.
  write_clipboard_html("<i>x</i>", std::nullopt);
  EXPECT_EQ(read_text(), "<i>x</i>");
  EXPECT_EQ(read_target("text/html"), "<i>x</i>");
}

TEST_F(DesktopWindowTest, ClipboardImageRoundTripKeepsEveryByte) {
  ClipboardImage image;
  image.width = 3;
  image.height = 2;
  image.rgba = {255, 0,  0,  255, 0,  255, 0,  128, 0,  0,  255, 255,
                10,  20, 30, 255, 40, 50,  60, 200, 70, 80, 90,  255};
  write_clipboard_image(image);
  EXPECT_EQ(read_image(), image);
  // Text readers find no text in an image.
  EXPECT_EQ(read_text(), std::nullopt);
}

TEST_F(DesktopWindowTest, MessageDialogOpensAndAnswersItsButtonsAndEscape) {
  struct Case {
    const char* title;
    const char* key;
    const char* answer;
  };
  const Case cases[] = {
      {"Korvane delete enquiry", "Escape", "Cancel"},  // closing answers the cautious button
      {"Korvane send quotation", "Return", "Ok"},      // Return presses the default button
  };
  for (const Case& c : cases) {
    MessageDialogSpec spec;
    spec.title = c.title;
    spec.message = "<b>not markup</b>";
    spec.kind = MessageKind::warning;
    spec.buttons = {{"Cancel", "Cancel"}, {"OK", "Ok"}};
    spec.dismissed_answer = "Cancel";
    std::optional<std::string> answer;
    int answers = 0;
    show_message_dialog(spec, parent(), [&](std::string value) {
      answer = std::move(value);
      ++answers;
    });
    const std::string window = find_window(c.title);
    ASSERT_FALSE(window.empty()) << c.title << " did not appear";
    press_in(window, c.key);
    ASSERT_TRUE(wait_until([&] { return answer.has_value(); })) << c.title;
    EXPECT_EQ(answer, c.answer) << c.title;
    EXPECT_TRUE(wait_until([&] { return search_window(c.title).empty(); }, 5)) << "still shown";
    EXPECT_EQ(answers, 1);
  }
}

TEST_F(DesktopWindowTest, FileDialogsOpenAndAnswer) {
  gchar* folder = g_dir_make_tmp("korvane-dialog-XXXXXX", nullptr);
  ASSERT_NE(folder, nullptr);
  const std::string target = std::string(folder) + "/report.pdf";

  // Save: the proposed name in the given folder, taken with Return.
  FileDialogSpec save;
  save.mode = FileDialogMode::save;
  save.title = "Korvane export report";
  save.default_path = target;
  save.filters = {{"PDF", {"*.[pP][dD][fF]"}}};
  std::optional<std::optional<std::vector<std::string>>> saved;
  show_file_dialog(save, parent(), [&](auto chosen) { saved = std::move(chosen); });
  std::string window = find_window(save.title);
  ASSERT_FALSE(window.empty()) << "the save dialog did not appear";
  press_in(window, "Return");
  ASSERT_TRUE(wait_until([&] { return saved.has_value(); }));
  EXPECT_EQ(*saved, (std::vector<std::string>{target}));

  // Open, cancelled with Escape: no paths.
  FileDialogSpec open;
  open.title = "Korvane attach files";
  open.multiple = true;
  open.default_path = folder;
  std::optional<std::optional<std::vector<std::string>>> opened;
  show_file_dialog(open, parent(), [&](auto chosen) { opened = std::move(chosen); });
  window = find_window(open.title);
  ASSERT_FALSE(window.empty()) << "the open dialog did not appear";
  press_in(window, "Escape");
  ASSERT_TRUE(wait_until([&] { return opened.has_value(); }));
  EXPECT_EQ(*opened, std::nullopt);

  std::filesystem::remove_all(folder);
  g_free(folder);
}

}  // namespace
}  // namespace korvane::services
