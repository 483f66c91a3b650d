#include "host/framework/upload_receiver.h"

#include <array>
#include <memory>

#include "host/framework/application_state.h"
#include "host/framework/bridge_protocol.h"
#include "host/framework/scheme_answers.h"
#include "host/system/gobject_ref.h"

namespace korvane::framework::detail {
namespace {

// The engine's request body stream is pollable, so each read finishes on the main loop; pieces
// this small keep every turn of the loop short.
constexpr std::size_t kReadSize = 64 * 1024;

// One slice on its way in.
struct Receipt {
  system::GObjectRef<WebKitURISchemeRequest> request;
  system::GObjectRef<GInputStream> body;
  WaitingUpload upload;
  std::size_t before = 0;  // the upload's size when the slice began
  std::array<std::uint8_t, kReadSize> piece;
};

void refuse(Receipt& receipt) {
  // The call goes with the receipt; its page learns why.
  finish_with_envelope(receipt.request.get(), encode_rejected("malformed call"));
}

void finish_slice(std::unique_ptr<Receipt> receipt) {
  WaitingUpload& upload = receipt->upload;
  const std::size_t arrived = upload.bytes().size();
  if (arrived < upload.size) {
    // A slice that brings nothing would let the page go round without end.
    if (arrived == receipt->before) return refuse(*receipt);
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(receipt->request.get());
    const auto next = keep_call_upload(view, std::move(upload));
    return finish_with_envelope(
        receipt->request.get(),
        next ? encode_upload_at(*next) : encode_rejected("no randomness for the upload's address"));
  }
  const auto page = upload.call.webview ? upload.call.webview->page() : nullptr;
  upload.call.responder = Responder(std::make_shared<ReplySlot>(receipt->request.get(), page));
  upload.go_on(upload.call);
}

void read_piece(std::unique_ptr<Receipt> receipt);

void on_piece(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Receipt> receipt(static_cast<Receipt*>(data));
  GError* error = nullptr;
  const gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &error);
  if (n < 0) {
    g_error_free(error);
    return refuse(*receipt);
  }
  if (n == 0) return finish_slice(std::move(receipt));
  RawBytes& bytes = receipt->upload.bytes();
  if (static_cast<std::uint64_t>(n) > receipt->upload.size - bytes.size()) return refuse(*receipt);
  bytes.insert(bytes.end(), receipt->piece.begin(), receipt->piece.begin() + n);
  read_piece(std::move(receipt));
}

void read_piece(std::unique_ptr<Receipt> receipt) {
  GInputStream* body = receipt->body.get();
  Receipt* reading = receipt.release();  // back in on_piece
  g_input_stream_read_async(body, reading->piece.data(), reading->piece.size(), G_PRIORITY_DEFAULT,
                            nullptr, on_piece, reading);
}

}  // namespace

void receive_call_bytes(WebKitURISchemeRequest* request, std::string_view token) {
  auto upload = take_call_upload(webkit_uri_scheme_request_get_web_view(request), token);
  if (!upload) return finish_not_found(request, "no waiting call at");
  auto receipt = std::make_unique<Receipt>();
  receipt->request = system::GObjectRef<WebKitURISchemeRequest>::retain(request);
  receipt->body =
      system::GObjectRef<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
  receipt->before = upload->bytes().size();
  receipt->upload = std::move(*upload);
  // The engine gives no stream for an empty body.
  if (!receipt->body) return finish_slice(std::move(receipt));
  read_piece(std::move(receipt));
}

}  // namespace korvane::framework::detail
