/*
 * Registers the dialog service's operations and routes each call. The call's arguments are read
 * into a spec, and a bad spec rejects the call at once. Otherwise the dialog is shown modal to the
 * calling window. The call's responder is moved into the dialog's completion callback, so the call
 * is answered when the user closes the dialog.
 */
#include "host/services/dialog/dialog_service.h"

#include "host/framework/native.h"
#include "host/framework/services/operation_service.h"
#include "host/services/dialog/desktop_dialogs.h"
#include "host/services/dialog/dialog_options.h"

namespace korvane::services {
namespace {

// The window that holds the calling web view; null when it has gone meanwhile.
GtkWindow* calling_window(const framework::Invocation& call) {
  // With no web view the dialog is shown without a parent window.
  if (!call.webview) return nullptr;
  return framework::native_window(call.webview->window());
}

class DialogService final : public OperationService {
 public:
  DialogService() : OperationService("dialog") {
    add_operation("message", [](framework::Invocation& call) { message(call); });
    add_operation("open", [](framework::Invocation& call) { choose(FileDialogMode::open, call); });
    add_operation("save", [](framework::Invocation& call) { choose(FileDialogMode::save, call); });
  }

 private:
  static void message(framework::Invocation& call) {
    auto spec = read_message_dialog(arguments("message", call));
    // The call is rejected before any dialog appears, and the responder is not moved in this case.
    if (!spec) return call.responder.reject(spec.error());
    show_message_dialog(*spec, calling_window(call),
                        [responder = std::move(call.responder)](std::string answer) mutable {
                          responder.resolve(answer);
                        });
  }

  static void choose(FileDialogMode mode, framework::Invocation& call) {
    const char* operation = mode == FileDialogMode::open ? "open" : "save";
    auto spec = read_file_dialog(mode, arguments(operation, call));
    if (!spec) return call.responder.reject(spec.error());
    show_file_dialog(*spec, calling_window(call),
                     [responder = std::move(call.responder),
                      request = *spec](std::optional<std::vector<std::string>> chosen) mutable {
                       responder.resolve(file_dialog_answer(request, chosen));
                     });
  }
};

}  // namespace

std::unique_ptr<framework::Service> make_dialog_service() {
  return std::make_unique<DialogService>();
}

}  // namespace korvane::services
