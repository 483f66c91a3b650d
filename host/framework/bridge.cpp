/*
 * Connects one web view's page to the host. install_bridge injects the key script, the page API
 * scripts and the services' page scripts, then connects on_message to the engine's reply-capable
 * message signal. Each message becomes a Responder backed by a ReplySlot and goes to
 * dispatch_page_call. That function parses the message, checks the invoke key and asks the grant
 * whether the command is admitted, and only after that reads the arguments. Calls with inline
 * arguments go straight to dispatch_admitted_call, which routes them to the channel service, a
 * named service or the command handler. Calls with an upload are parked until their bytes arrive
 * and are dispatched then.
 */
#include "host/framework/bridge.h"

#include <exception>
#include <string>

#include "host/framework/application_state.h"
#include "host/framework/bridge_protocol.h"
#include "host/framework/call_uploads.h"
#include "host/framework/page_api_script.h"
#include "host/framework/page_scheme.h"

namespace korvane::framework::detail {

std::string_view invoke_key_script_template();

namespace {

// Used both to register the message handler and as the signal's detail, so the two uses must stay
// equal.
constexpr char kHandlerName[] = "korvane";

std::string not_allowed(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

std::string not_found(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

// What the message signal hands over, kept for the life of the connection.
struct Endpoint {
  ApplicationState* app;
  std::weak_ptr<PageLink> page;
};

// With own_pages_only set, injection is limited to URLs under the page scheme. With it unset, the
// script goes into any top-frame page. The manager takes its own reference, so the local one is
// released right after adding.
void add_script(WebKitUserContentManager* manager, const std::string& source, bool own_pages_only) {
  // The bridge goes to the framework's own pages only: an outside page loaded into the view never
  // learns the invoke key.
  const std::string own = std::string(page_scheme) + "://*/*";
  const gchar* allow[] = {own.c_str(), nullptr};
  WebKitUserScript* script = webkit_user_script_new(
      source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, own_pages_only ? allow : nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

// Returns TRUE in every case, so the engine leaves the reply to this handler. The ReplySlot is
// built before any check, so a non-text message or a page whose link is gone still gets a
// rejection rather than an unanswered reply.
gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
  auto* endpoint = static_cast<Endpoint*>(data);
  const auto page = endpoint->page.lock();
  Responder responder(std::make_shared<ReplySlot>(reply, jsc_value_get_context(value), page));
  if (!page || !page->view || !jsc_value_is_string(value)) {
    responder.reject("malformed call");
    return TRUE;
  }
  // The returned string is newly allocated and freed here. A null result becomes an empty message,
  // which parse_page_message rejects as malformed.
  char* text = jsc_value_to_string(value);
  const std::string message = text ? text : "";
  g_free(text);
  dispatch_page_call(*endpoint->app, page, message, std::move(responder));
  return TRUE;
}

// A service that returns false while still holding the pending responder gets "Command <name> not
// found". A service that moved the responder away is not answered for.
void hand_to_service(Service* service, std::string_view operation, Invocation& call) {
  if (!service->handle(operation, call) && call.responder.pending()) {
    call.responder.reject(not_found(call.command));
  }
}

// Hands a call the access check admitted, with all its arguments, to its service or to the
// command handler.
void dispatch_admitted_call(ApplicationState& app, Invocation& call) {
  try {
    const CallRoute route = route_call(call.command);
    switch (route.kind) {
      case CallRoute::Kind::channel_fetch: {
        // The channel fetch command always goes to the service registered under this fixed name,
        // with the operation "fetch".
        const auto found = app.services_by_name.find("__KORVANE_CHANNEL__");
        if (found == app.services_by_name.end())
          return call.responder.reject(not_found(call.command));
        return hand_to_service(found->second, "fetch", call);
      }
      case CallRoute::Kind::service: {
        const auto found = app.services_by_name.find(route.service);
        if (found == app.services_by_name.end()) {
          return call.responder.reject("plugin " + route.service + " not found");
        }
        return hand_to_service(found->second, route.operation, call);
      }
      case CallRoute::Kind::host_command: {
        // With no handler, or when the handler returns false, the call is rejected, unless the
        // handler already answered or took the responder.
        const bool handled = app.command_handler && app.command_handler(call);
        if (!handled && call.responder.pending()) call.responder.reject(not_found(call.command));
        return;
      }
    }
  } catch (const std::exception& error) {
    // Nothing may unwind through the engine's C frames.
    if (call.responder.pending()) call.responder.reject(error.what());
  } catch (...) {
    if (call.responder.pending()) call.responder.reject("the call failed");
  }
}

// The admitted call waits for its bytes, which the page sends next to the address it is given.
void await_call_bytes(ApplicationState& app, const std::shared_ptr<PageLink>& page, Invocation call,
                      std::uint64_t size, Responder& responder) {
  // reserve throws for a size beyond what a vector can hold or memory can give. Such an announced
  // size is answered as a malformed call.
  try {
    // Reserved, not filled: its memory is touched only as the bytes arrive.
    std::get<RawBytes>(call.payload).reserve(size);
  } catch (const std::exception&) {
    return responder.reject("malformed call");
  }
  // The continuation captures app by reference, so the ApplicationState must outlive every waiting
  // upload.
  WaitingUpload upload{std::move(call), size,
                       [&app](Invocation& uploaded) { dispatch_admitted_call(app, uploaded); }};
  const auto address = keep_call_upload(page->view, std::move(upload));
  if (!address) return responder.reject("no randomness for the upload's address");
  // This responder answers only with the upload address. The call's own result goes back on the
  // request of its last slice, through the call's responder.
  give_envelope(responder, encode_upload_at(*address));
}

}  // namespace

// The key script and the page API scripts are injected only into the framework's own pages. The
// services' page scripts go into any top-frame page.
void install_bridge(ApplicationState& app, const std::shared_ptr<PageLink>& page,
                    WebKitUserContentManager* manager) {
  add_script(manager,
             bridge_key_script(invoke_key_script_template(), app.invoke_key, page->window_label,
                               page->label),
             true);
  // With the global bridge on, the context's page API scripts take the place of the built-in one
  // when they are present.
  if (app.context.config.app.with_global_bridge) {
    if (app.context.page_api_scripts) {
      for (std::string_view script : *app.context.page_api_scripts) {
        add_script(manager, std::string(script), true);
      }
    } else {
      add_script(manager, std::string(bridge_page_api_script()), true);
    }
  }
  for (const auto& service : app.services) {
    for (std::string_view script : service->page_scripts()) {
      add_script(manager, std::string(script), false);
    }
  }
  // Registered with no world name, so the handler serves the default script world.
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandlerName,
                                                                         nullptr);
  const std::string signal = std::string("script-message-with-reply-received::") + kHandlerName;
  // Each connection owns a new Endpoint, deleted by the destroy notify when the handler is
  // disconnected. It holds the page weakly, so a vanished PageLink shows up in on_message as a
  // failed lock.
  g_signal_connect_data(
      manager, signal.c_str(), G_CALLBACK(on_message), new Endpoint{&app, page},
      [](gpointer data, GClosure*) { delete static_cast<Endpoint*>(data); },
      static_cast<GConnectFlags>(0));
}

// The key and the grant are checked before read_call_arguments, so a refused call never has its
// base64 decoded or its headers read.
void dispatch_page_call(ApplicationState& app, const std::shared_ptr<PageLink>& page,
                        const std::string& message, Responder responder) {
  auto parsed = parse_page_message(message);
  if (!parsed) return responder.reject(parsed.error());
  // A frame without the key (another origin inside our page) gets the same answer as any other
  // refusal.
  if (!invoke_key_matches(app.invoke_key, parsed->key)) {
    return responder.reject(not_allowed(parsed->command));
  }
  // With no view or no URI, the source is an empty URI, which call_source_for counts as remote.
  const char* uri = page->view ? webkit_web_view_get_uri(page->view) : nullptr;
  CallSource source = call_source_for(uri ? uri : "");

  // The grant never changes after start-up, and calls arrive on the main thread: no lock.
  auto admitted = context::admit_call(app.context.grant_checker.grant, parsed->command,
                                      page->window_label, page->label, source.origin);
  if (!admitted) return responder.reject(admitted.error());
  context::AdmittingEntries entries = std::move(*admitted);

  auto arguments = read_call_arguments(*parsed);
  if (!arguments) return responder.reject(arguments.error());

  Invocation call;
  call.command = std::move(parsed->command);
  call.payload = std::move(arguments->payload);
  call.headers = std::move(arguments->headers);
  call.window_label = page->window_label;
  call.webview_label = page->label;
  call.source = std::move(source);
  call.grant_entries = std::move(entries);
  call.webview = WebView(page);
  // An upload call keeps the responder outside the Invocation. The responder only sends the upload
  // address, and the call waits in the store until its bytes arrive.
  if (arguments->upload) {
    return await_call_bytes(app, page, std::move(call), *arguments->upload, responder);
  }
  call.responder = std::move(responder);
  dispatch_admitted_call(app, call);
}

}  // namespace korvane::framework::detail
