#pragma once
// The state behind the public handles. Internal to the framework (and to services that need to
// reach GTK through native.h).

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/context/app_context.h"
#include "host/framework/application_builder.h"
#include "host/framework/window.h"
#include "host/system/gobject_ref.h"

namespace korvane::framework::detail {

// Where the answer of one page call goes: the engine's reply object of its message, or the
// page-scheme request that brought the last bytes of its argument. Released on the main loop
// whatever thread drops the last reference.
struct PageLink;

struct ReplySlot {
  WebKitScriptMessageReply* reply = nullptr;           // owned reference; null once answered
  JSCContext* js_context = nullptr;                    // owned reference, with `reply` only
  system::GObjectRef<WebKitURISchemeRequest> request;  // null once answered
  std::weak_ptr<PageLink> page;                        // the web view whose page called
  std::uint64_t document = 0;                          // the page's PageLink::document at the call

  ReplySlot(WebKitScriptMessageReply* reply, JSCContext* js_context,
            const std::shared_ptr<PageLink>& page);
  ReplySlot(WebKitURISchemeRequest* request, const std::shared_ptr<PageLink>& page);
  ~ReplySlot();
  ReplySlot(const ReplySlot&) = delete;
  ReplySlot& operator=(const ReplySlot&) = delete;
  // Gives the envelope text to the page; a large one is kept for the page to fetch, like bytes,
  // when it would otherwise become a script value of this process. Main thread only.
  void answer_on_main(const std::string& envelope);
  // Keeps the bytes for the calling page to fetch and gives it their address; drops them when
  // that page has gone. Main thread only.
  void answer_bytes_on_main(std::vector<std::uint8_t> bytes);

 private:
  bool pending() const { return reply || request; }
  void give(const std::string& envelope);
  // The envelope that gives the page the address of `bytes`, kept for it; a refusal when the
  // calling page has gone.
  std::string kept_for_caller(std::vector<std::uint8_t> bytes,
                              std::string (*envelope_for)(std::string_view address));
};

// The last pointer press in a window, which a frameless window's move starts from.
struct PointerPress {
  guint button = 0;
  gint root_x = 0;
  gint root_y = 0;
  guint32 time = 0;
  bool seen = false;
};

struct WindowState {
  std::string label;
  GtkWindow* window = nullptr;  // null once destroyed; GTK owns the toplevel
  std::map<std::uint64_t, WindowListener> listeners;
  std::uint64_t next_listener = 1;
  PointerPress last_press;
  PhysicalSize last_inner_size;
  PhysicalPosition last_position;
  int last_scale = 1;
  std::vector<std::shared_ptr<PageLink>> webviews;
};

// One web view and the way back to its page.
struct PageLink {
  std::string label;
  std::string window_label;
  WebKitWebView* view = nullptr;  // null once destroyed; the window's container owns it
  std::weak_ptr<WindowState> window;
  // Counts the documents committed in the view, so that an answer can tell whether the page
  // that called is still there. Main thread only.
  std::uint64_t document = 0;
};

}  // namespace korvane::framework::detail

namespace korvane::framework {

struct ApplicationState {
  explicit ApplicationState(context::AppContext&& context) : context(std::move(context)) {}

  context::AppContext context;
  std::vector<std::unique_ptr<Service>> services;  // in initialisation order
  std::map<std::string, Service*, std::less<>> services_by_name;
  CommandHandler command_handler;
  SetupHook setup_hook;
  ResourceTable resources;
  std::string invoke_key;                   // per launch, known only to the injected script
  WebKitWebContext* web_context = nullptr;  // the program's own, never the default
  std::vector<std::shared_ptr<detail::WindowState>> windows;
  std::atomic<bool> exiting{false};
};

}  // namespace korvane::framework
