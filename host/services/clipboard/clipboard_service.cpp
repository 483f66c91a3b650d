/*
 * Exposes the desktop clipboard to pages as the clipboard-manager service. The constructor binds
 * each operation name to a static handler. Write handlers parse their arguments and reject with
 * the parser's message at the first failure; otherwise they call the system clipboard and resolve
 * with null. Read handlers move the responder into the callback of an asynchronous read, so the
 * invocation is answered later, once the clipboard's owner has sent its data.
 */
#include "host/services/clipboard/clipboard_service.h"

#include <memory>

#include "host/framework/services/operation_service.h"
#include "host/services/clipboard/clipboard_image.h"
#include "host/services/clipboard/system_clipboard.h"

namespace korvane::services {
namespace {

class ClipboardService final : public OperationService {
 public:
  ClipboardService() : OperationService("clipboard-manager") {
    add_operation("write_text", [](framework::Invocation& call) { write_text(call); });
    add_operation("read_text", [](framework::Invocation& call) { read_text(call); });
    add_operation("write_html", [](framework::Invocation& call) { write_html(call); });
    add_operation("write_image", [](framework::Invocation& call) { write_image(call); });
    add_operation("read_image", [](framework::Invocation& call) { read_image(call); });
    // Clear resolves at once, because clear_clipboard reports no outcome.
    add_operation("clear", [](framework::Invocation& call) {
      clear_clipboard();
      call.responder.resolve(nullptr);
    });
  }

  // Hands whatever this process put on the clipboard to the desktop's clipboard manager, so it
  // stays available after exit.
  void on_exit() override { keep_clipboard_after_exit(); }

 private:
  static void write_text(framework::Invocation& call) {
    auto text = arguments("write_text", call).text("text");
    if (!text) return call.responder.reject(text.error());
    write_clipboard_text(*text);
    call.responder.resolve(nullptr);
  }

  static void write_html(framework::Invocation& call) {
    const auto args = arguments("write_html", call);
    auto html = args.text("html");
    if (!html) return call.responder.reject(html.error());
    // altText may be absent. Then write_clipboard_html offers the HTML itself as the text form.
    auto alternative = args.optional_text("altText");
    if (!alternative) return call.responder.reject(alternative.error());
    write_clipboard_html(*html, *alternative);
    call.responder.resolve(nullptr);
  }

  static void write_image(framework::Invocation& call) {
    auto value = arguments("write_image", call).value("image");
    if (!value) return call.responder.reject(value.error());
    // The raw JSON is checked here, so the sides and byte count are bounded before any pixbuf is
    // built from them.
    auto image = read_clipboard_image(*value, "write_image", "image");
    if (!image) return call.responder.reject(image.error());
    write_clipboard_image(*image);
    call.responder.resolve(nullptr);
  }

  static void read_text(framework::Invocation& call) {
    read_clipboard_text(
        [responder = std::move(call.responder)](std::optional<std::string> text) mutable {
          // A clipboard with no text is reported as a rejection, not as an empty string.
          if (!text) return responder.reject("the clipboard holds no text");
          responder.resolve(*text);
        });
  }

  static void read_image(framework::Invocation& call) {
    read_clipboard_image(
        [responder = std::move(call.responder)](std::optional<ClipboardImage> image) mutable {
          if (!image) return responder.reject("the clipboard holds no image");
          responder.resolve(clipboard_image_json(*image));
        });
  }
};

}  // namespace

std::unique_ptr<framework::Service> make_clipboard_service() {
  return std::make_unique<ClipboardService>();
}

}  // namespace korvane::services
