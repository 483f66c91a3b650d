// A small application on the shell with a fixture front end. Its page runs the checks through
// the bridge and reports each one; a second web view of the same page tries what was made for the
// first; an outside page loaded last checks that it cannot call. The process prints one line per
// check and ends with status 0 only when every check passed.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/context/app_context.h"
#include "host/context/config_record.h"
#include "host/context/embedded_frontend.h"
#include "host/context/package_details.h"
#include "host/framework/application_builder.h"
#include "host/framework/call_uploads.h"
#include "host/framework/framework_services.h"
#include "host/framework/main_thread.h"
#include "host/framework/native.h"
#include "host/framework/page_api_script.h"
#include "host/framework/page_delivery.h"
#include "host/framework/runtime.h"
#include "host/system/gvariant_ref.h"

namespace framework = korvane::framework;
namespace context = korvane::context;
using nlohmann::json;
using namespace std::string_literals;

namespace {

// Pass and fail counts from record; finish turns them into the exit status, so a run that records
// nothing still fails.
int g_passed = 0;
int g_failed = 0;
// Set by start_server before its serving thread starts, then read by the server_port and go_remote
// commands to build loopback URLs.
std::atomic<int> g_port{0};
// Set only at the end of the setup hook; go_remote reports it, so a command reaching the host
// before the hook finished would record a failure.
std::atomic<bool> g_hook_ran{false};
// Cleared by deliver_watched and set by the free function of the bytes it builds;
// watched_payload_released polls it.
std::atomic<bool> g_watched_payload_released{false};

// Hands a value from one page to the other for the checks that need two web views: a take
// waits until the value has been put. Main thread only.
struct Mailbox {
  std::optional<json> value;
  std::vector<framework::Responder> waiting;
};
// Keyed by box name; operator[] creates an empty box on the first put or take for that name, so
// either may come first.
std::map<std::string, Mailbox> g_mailboxes;

// What the host saw of a byte argument: its size and FNV-1a hash, which the page computes too.
json measured(const framework::RawBytes& bytes) {
  // FNV-1a over 32 bits: start at the offset basis, then for each byte XOR and multiply by the
  // prime, wrapping modulo 2^32; an empty argument gives size 0 and hash 2166136261.
  std::uint32_t hash = 2166136261u;
  for (std::uint8_t b : bytes) hash = (hash ^ b) * 16777619u;
  return json{{"size", bytes.size()}, {"hash", hash}};
}

// One output line per check, e.g. "PASS zoom_applies" or "FAIL name: detail"; the detail is
// printed only on failure.
void record(const std::string& name, bool ok, const std::string& detail) {
  (ok ? g_passed : g_failed)++;
  std::printf("%s %s%s%s\n", ok ? "PASS" : "FAIL", name.c_str(), ok ? "" : ": ",
              ok ? "" : detail.c_str());
  std::fflush(stdout);
}

// Ends the process at once. _exit skips stdio flushing and static destructors, hence the explicit
// fflush. The status is 0 only with no failures and at least one pass.
[[noreturn]] void finish() {
  std::printf("%d passed, %d failed\n", g_passed, g_failed);
  std::fflush(stdout);
  _exit(g_failed == 0 && g_passed > 0 ? 0 : 1);
}

// ---- a loopback server for the outside pages ----------------------------------------------

constexpr char kFramePage[] = R"(<!doctype html><html><body><script>
const handlers = window.webkit && window.webkit.messageHandlers;
const answer = (error) => parent.postMessage(
    { internals: typeof window.__KORVANE_INTERNALS__ !== 'undefined', error }, '*');
if (!handlers || !handlers.korvane) answer('no handler');
else handlers.korvane.postMessage(JSON.stringify({ key: 'guessed', cmd: 'echo', args: {} }))
    .then((reply) => answer(JSON.parse(reply).err ?? 'answered'), (e) => answer('threw ' + e));
</script></body></html>)";

// Served as remote.html and loaded into the main window last. It calls a host command and a probe
// operation with a made-up key and posts both replies, plus whether the internals object exists,
// to /remote-result.
constexpr char kRemotePage[] = R"(<!doctype html><html><body><script>
const handlers = window.webkit && window.webkit.messageHandlers;
const send = (body) => fetch('/remote-result', { method: 'POST', body: JSON.stringify(body) });
const call = (cmd) => handlers.korvane.postMessage(JSON.stringify({ key: 'guessed', cmd, args: {} }))
    .then((reply) => JSON.parse(reply).err ?? 'answered', (e) => 'threw ' + e);
Promise.all([call('get_platform_key'), call('plugin:probe|echo')]).then(([command, service]) =>
    send({ internals: typeof window.__KORVANE_INTERNALS__ !== 'undefined', command, service }));
</script></body></html>)";

// Handles one connection on the server thread. It reads until the head and any Content-Length body
// have arrived, at most 50 polls of 100 ms. It then routes on the request line's prefix and always
// closes the client.
void answer_http(int client) {
  std::string request;
  char buffer[4096];
  // Read the head (and a small body) with a bounded wait.
  for (int rounds = 0; rounds < 50; ++rounds) {
    pollfd p{client, POLLIN, 0};
    // A quiet poll ends reading only once a full head is present; otherwise it keeps waiting until
    // the rounds run out.
    if (poll(&p, 1, 100) <= 0) {
      if (request.find("\r\n\r\n") != std::string::npos) break;
      continue;
    }
    const ssize_t n = read(client, buffer, sizeof buffer);
    if (n <= 0) break;
    request.append(buffer, static_cast<std::size_t>(n));
    const auto head_end = request.find("\r\n\r\n");
    if (head_end == std::string::npos) continue;
    // Content-Length is matched case-sensitively with exactly one space, and only if it appears
    // before the head ends; 16 is the length of "Content-Length: ".
    const auto length_at = request.find("Content-Length: ");
    std::size_t length = 0;
    if (length_at != std::string::npos && length_at < head_end) {
      length = std::stoul(request.substr(length_at + 16));
    }
    // E.g. head ending at offset 100 with length 30: reading stops once 134 bytes (100 + 4 + 30)
    // are held.
    if (request.size() >= head_end + 4 + length) break;
  }
  std::string body = "not found";
  std::string status = "404 Not Found";
  std::string type = "text/plain";
  if (request.starts_with("GET /frame.html")) {
    body = kFramePage, status = "200 OK", type = "text/html";
  } else if (request.starts_with("GET /remote.html")) {
    body = kRemotePage, status = "200 OK", type = "text/html";
  } else if (request.starts_with("POST /remote-result")) {
    // Everything after the blank line is taken as the posted JSON result.
    const std::string result = request.substr(request.find("\r\n\r\n") + 4);
    body = "ok", status = "200 OK";
    // The outside page's result is the last check. It is recorded on the main thread next to the
    // other records, and finish then ends the run from there.
    framework::post_to_main([result] {
      const json seen = json::parse(result, nullptr, false);
      const std::string expected_command = "Command get_platform_key not allowed by ACL";
      const std::string expected_service = "Command plugin:probe|echo not allowed by ACL";
      record("outside_page_has_no_bridge",
             seen.is_object() && seen.value("internals", true) == false, result);
      record("outside_page_host_command_refused",
             seen.is_object() && seen.value("command", "") == expected_command, result);
      record("outside_page_service_call_refused",
             seen.is_object() && seen.value("service", "") == expected_service, result);
      finish();
    });
  }
  const std::string reply = "HTTP/1.1 " + status + "\r\nContent-Type: " + type +
                            "\r\nContent-Length: " + std::to_string(body.size()) +
                            "\r\nConnection: close\r\n\r\n" + body;
  (void)!write(client, reply.data(), reply.size());
  close(client);
}

// Binds port 0 on loopback so the kernel picks a free port, which getsockname then reads back into
// g_port.
void start_server() {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(listener, 8);
  socklen_t size = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
  g_port = ntohs(address.sin_port);
  // Serves one request at a time, at most 20 or for 60 seconds, whichever ends first; the 200 ms
  // poll lets the deadline be checked while idle.
  std::thread([listener] {
    // Bounded: a handful of requests within the test's time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int served = 0; served < 20 && std::chrono::steady_clock::now() < deadline;) {
      pollfd p{listener, POLLIN, 0};
      if (poll(&p, 1, 200) <= 0) continue;
      const int client = accept(listener, nullptr, nullptr);
      if (client < 0) continue;
      answer_http(client);
      ++served;
    }
    close(listener);
  }).detach();
}

// ---- the test's own service ---------------------------------------------------------------

class ProbeService final : public framework::Service {
 public:
  // Operations on this service are granted and called under keys of the form
  // "plugin:probe|operation", as main's grant loop shows.
  std::string_view name() const override { return "probe"; }

  // Returns false for an unknown operation and true once a known one has answered, or handed its
  // responder on.
  bool handle(std::string_view operation, framework::Invocation& call) override {
    if (operation == "echo") {
      call.responder.resolve(*call.args());
    } else if (operation == "need_text") {
      const json* args = call.args();
      // need_text rejects a missing args object, a missing "value" or a non-string one, e.g.
      // {"value":5}, and resolves with the string otherwise.
      const auto value = args ? args->find("value") : json::const_iterator{};
      if (!args || value == args->end() || !value->is_string()) {
        call.responder.reject("invalid args `value` for command `need_text`: expected a string");
      } else {
        call.responder.resolve(*value);
      }
    } else if (operation == "drop") {
      // Handled, but the responder goes away unanswered: the page must not wait for ever.
      framework::spawn([responder = std::move(call.responder)] {});
    } else if (operation == "measure") {
      if (!call.has_bytes()) {
        call.responder.reject("expected bytes");
      } else {
        call.responder.resolve(measured(*call.bytes()));
      }
    } else if (operation == "reverse") {
      if (!call.has_bytes()) {
        call.responder.reject("expected bytes");
      } else {
        // Copies the bytes in reverse order, e.g. {1,2,3} comes back as {3,2,1}.
        framework::RawBytes bytes(call.bytes()->rbegin(), call.bytes()->rend());
        call.responder.resolve_bytes(std::move(bytes));
      }
    } else if (operation == "count") {
      // Streams n messages on the channel named by the "channel" argument, then "end". Message 20
      // is the bytes {9,8,7} instead of the number, so n=22 sends 0..19, the bytes, 21, "end".
      auto channel = call.channel("channel");
      const int n = call.args()->value("n", 0);
      if (!channel) {
        call.responder.reject("no channel");
        return true;
      }
      framework::spawn([channel = *channel, n] {
        for (int i = 0; i < n; ++i) {
          if (i == 20) {
            channel.send_bytes({9, 8, 7});
          } else {
            channel.send(i);
          }
        }
        channel.send("end");
      });
      // The call is answered here, apart from the sends made by the spawned task.
      call.responder.resolve(nullptr);
    } else {
      return false;
    }
    return true;
  }
};

// Returns false for a command it does not know and true otherwise. A call without arguments is
// treated as having an empty object.
bool handle_command(framework::Invocation& call, framework::Application& app) {
  const json args = call.args() ? *call.args() : json::object();
  if (call.command == "report") {
    record(args.value("name", "?"), args.value("ok", false), args.value("detail", ""));
    call.responder.resolve(nullptr);
  } else if (call.command == "echo") {
    call.responder.resolve(args);
  } else if (call.command == "tricky") {
    // The s literal keeps the embedded NUL, so the string reaches the page with "end" after it,
    // along with a quote, U+2028 and a closing script tag.
    call.responder.resolve("\"); throw 1; (\"\u2028</script>\0end"s);
  } else if (call.command == "server_port") {
    call.responder.resolve(g_port.load());
  } else if (call.command == "from_worker") {
    // The whole invocation moves into the task, which waits "delay" ms and resolves off the main
    // thread; on_main lets the page see where that happened.
    framework::spawn([call = std::move(call), args]() mutable {
      std::this_thread::sleep_for(std::chrono::milliseconds(args.value("delay", 0)));
      call.responder.resolve(
          json{{"value", args.value("value", "")}, {"on_main", framework::on_main_thread()}});
    });
  } else if (call.command == "deliver") {
    call.webview->deliver(args.value("callback", 0u), json{{"hello", "page"}});
    call.responder.resolve(nullptr);
  } else if (call.command == "deliver_watched") {
    // The arguments of a delivery in bytes of the test's own, whose release it sees: neither
    // the engine nor the delivery may keep them after the call.
    g_watched_payload_released = false;
    // The delivery's serialised arguments are copied into a heap string owned by a GBytes. Its
    // free function deletes the string and sets the flag, so the flag flips only when the last
    // holder of those bytes lets go.
    const auto made =
        framework::detail::delivery_arguments(args.value("callback", 0u), R"({"watched":true})");
    auto* serialised = new std::string(static_cast<const char*>(g_variant_get_data(made.get())),
                                       g_variant_get_size(made.get()));
    GBytes* bytes = g_bytes_new_with_free_func(
        serialised->data(), serialised->size(),
        [](gpointer data) {
          delete static_cast<std::string*>(data);
          g_watched_payload_released = true;
        },
        serialised);
    auto arguments = korvane::system::GVariantRef::take(
        g_variant_new_from_bytes(G_VARIANT_TYPE_VARDICT, bytes, TRUE));
    // The variant keeps its own reference to the bytes, so after this unref it, and whatever
    // run_delivery passes it to, are the only holders.
    g_bytes_unref(bytes);
    framework::detail::run_delivery(framework::native_webview(*call.webview), arguments);
    call.responder.resolve(nullptr);
  } else if (call.command == "watched_payload_released") {
    // Polls in 10 ms steps for up to 10 seconds on a spawned thread; it resolves false if the
    // bytes were still held at the deadline.
    framework::spawn([responder = std::move(call.responder)]() mutable {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!g_watched_payload_released && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      responder.resolve(g_watched_payload_released.load());
    });
  } else if (call.command == "open_upload") {
    // An upload as the bridge makes one for an admitted call, but with its address given to the
    // page, so that the page can try it as nobody else could.
    framework::detail::WaitingUpload upload;
    // Empty payload, the caller's web view and the size the page asked for. When the upload
    // completes, go_on answers with the measured bytes, like the measure operation.
    upload.call.payload = framework::RawBytes();
    upload.call.webview = call.webview;
    upload.size = args.value("size", 0u);
    upload.go_on = [](framework::Invocation& done) {
      done.responder.resolve(measured(*done.bytes()));
    };
    const auto address = framework::detail::keep_call_upload(
        framework::native_webview(*call.webview), std::move(upload));
    // keep_call_upload yields an optional address; without one the page receives null.
    call.responder.resolve(address ? json(*address) : json());
  } else if (call.command == "put") {
    // put replaces any earlier value and answers every parked take with it. The value stays, so
    // later takes of the same box resolve at once.
    Mailbox& box = g_mailboxes[args.value("box", "")];
    box.value = args.value("value", json());
    for (auto& waiting : box.waiting) waiting.resolve(*box.value);
    box.waiting.clear();
    call.responder.resolve(nullptr);
  } else if (call.command == "take") {
    Mailbox& box = g_mailboxes[args.value("box", "")];
    if (box.value) {
      call.responder.resolve(*box.value);
    } else {
      // The responder is parked until a put to this box arrives.
      box.waiting.push_back(std::move(call.responder));
    }
  } else if (call.command == "go_remote") {
    // Checks the hook flag, answers, then replaces the main window's page with the outside page;
    // the run's last results arrive through /remote-result.
    record("setup_hook_ran_before_calls", g_hook_ran.load(), "");
    call.responder.resolve(nullptr);
    const std::string url = "http://127.0.0.1:" + std::to_string(g_port.load()) + "/remote.html";
    if (auto view = app.webview("main"))
      webkit_web_view_load_uri(framework::native_webview(*view), url.c_str());
  } else {
    return false;
  }
  return true;
}

// An entry that matches calls of local origin from windows labelled "main" only.
context::GrantEntry local_main_entry() {
  context::GrantEntry entry;
  entry.origin = context::CallOrigin::local;
  entry.windows.push_back(*context::LabelPattern::compile("main"));
  return entry;
}

}  // namespace

// The shell's tests stand in for the framework's own services with the probe service.
std::vector<std::unique_ptr<framework::Service>> framework::make_framework_services() {
  // Only the probe service is returned.
  std::vector<std::unique_ptr<framework::Service>> services;
  services.push_back(std::make_unique<ProbeService>());
  return services;
}

int main() {
  // Started first so that g_port is known before any page asks for it.
  start_server();
  auto config = context::build_config_record();
  auto package = context::build_package_details();
  auto grant = context::build_permission_grant();
  if (!config || !package || !grant) {
    std::fprintf(stderr, "context build failed\n");
    return 2;
  }
  // Each probe operation is allowed only for the local-main entry; an operation missing from this
  // list gets no grant.
  for (const char* key : {"plugin:probe|echo", "plugin:probe|need_text", "plugin:probe|reverse",
                          "plugin:probe|measure", "plugin:probe|count", "plugin:probe|drop"}) {
    grant->allowed[key] = {local_main_entry()};
  }
  // A second web view, of the same page, for the checks that one view cannot take what was made
  // for another.
  auto other = config->app.windows.front();
  // A copy of the first configured window under the label "other", loading the same page.
  other.label = "other";
  config->app.windows.push_back(other);
  context::AppContext app_context{
      .config = std::move(*config),
      .package = std::move(*package),
      .app_icon = std::nullopt,
      .default_window_icon = std::nullopt,
      .grant_checker = {.service_manifests = {}, .grant = std::move(*grant)},
      .file_index =
          std::make_unique<context::EmbeddedFileIndex>(context::embedded_frontend_index()),
      .page_api_scripts = std::vector<std::string_view>{framework::bridge_page_api_script()},
  };

  // A watchdog: the whole run is bounded.
  std::thread([] {
    // Ends the run with status 1 after 45 seconds, whatever state it is in, which is sooner than
    // the server thread's own 60-second limit.
    std::this_thread::sleep_for(std::chrono::seconds(45));
    std::printf("FAIL timed out\n");
    std::fflush(stdout);
    _exit(1);
  }).detach();

  // Filled in by the setup hook; until then the command handler answers false for every call.
  framework::Application* application = nullptr;
  framework::ApplicationBuilder builder;
  builder.set_setup_hook(
      [&application](framework::Application& app) -> std::expected<void, std::string> {
        application = new framework::Application(app);
        const auto main = app.webview_window("main");
        record("hook_finds_main_webview_window", main.has_value(), "");
        if (main) {
          const auto title = main->window.title();
          record("window_title_from_settings",
                 title && *title == "Korvane - App for Work, Not for show", title.value_or("?"));
          GtkWindow* native = framework::native_window(main->window);
          record("window_undecorated", native && !gtk_window_get_decorated(native), "");
          // Sets 0.9 and reads it back, accepting 0.89 to 0.91 to allow for rounding.
          const auto zoomed = main->webview.set_zoom(0.9);
          const auto zoom = main->webview.zoom();
          record("zoom_applies", zoomed && zoom && *zoom > 0.89 && *zoom < 0.91, "");
        }
        g_hook_ran = true;
        return {};
      });
  builder.set_command_handler([&application](framework::Invocation& call) {
    return application && handle_command(call, *application);
  });
  // A passing run ends through finish's _exit. If run returns at all, main returns 3 whether or
  // not it reported an error.
  auto ran = framework::run(std::move(builder), std::move(app_context));
  std::fprintf(stderr, "run failed: %s\n", ran ? "" : ran.error().c_str());
  return 3;
}
