#pragma once
// One page call as the framework hands it to a service or to the command handler.

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "host/context/permission_grant.h"
#include "host/framework/channel.h"
#include "host/framework/responder.h"
#include "host/framework/window.h"

namespace korvane::framework {

// Where the calling page came from, as the engine reports it (never as the page says).
struct CallSource {
  context::CallOrigin origin = context::CallOrigin::remote;
  std::string url;  // the page's URI as the engine reports it
  bool local() const { return origin == context::CallOrigin::local; }
};

using RawBytes = std::vector<std::uint8_t>;

struct Invocation {
  // The key exactly as the page wrote it: "plugin:<service>|<operation>" or a host command name.
  std::string command;
  // The JSON object the page passed ({} when it passed none), or the raw bytes it sent.
  std::variant<nlohmann::json, RawBytes> payload = nlohmann::json::object();
  std::map<std::string, std::string> headers;
  std::string window_label;
  std::string webview_label;
  CallSource source;
  // The grant entries that admitted the call (they point into the context's grant, which lives
  // as long as the process). Empty for calls not held against the grant.
  context::AdmittingEntries grant_entries;
  // The web view that sent the call.
  std::optional<WebView> webview;
  Responder responder;

  bool has_bytes() const { return std::holds_alternative<RawBytes>(payload); }
  // The JSON arguments, or null when the page sent bytes.
  const nlohmann::json* args() const { return std::get_if<nlohmann::json>(&payload); }
  const RawBytes* bytes() const { return std::get_if<RawBytes>(&payload); }

  // Reads the argument `key` as the page's Channel ("__CHANNEL__:<id>"); null when absent or of
  // another form.
  std::optional<Channel> channel(std::string_view key) const;
};

}  // namespace korvane::framework
