#pragma once
// The text that crosses the bridge: the page's call message, the host's reply envelope, and
// values spliced into scripts. Pure functions, so they are tested without a web view.

#include <cstdint>
#include <expected>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/framework/invocation.h"

namespace korvane::framework {

// The page's call: {"key": text, "cmd": text, "args": value} or {..., "bytes": base64}, or
// {..., "upload": byte count} for bytes that follow as bodies of requests to the page scheme;
// optionally "headers": {text: text}. Read in two steps, so that a call the access check
// refuses has none of its arguments read.
struct PageMessage {
  std::string key;
  std::string command;
  nlohmann::json rest;  // the message's other members, unread
};

struct CallArguments {
  std::variant<nlohmann::json, RawBytes> payload = nlohmann::json::object();
  std::map<std::string, std::string> headers;
  // The number of bytes the page will send for the call, when they come as an upload.
  std::optional<std::uint64_t> upload;
};

// An error when the text is no such message (malformed JSON, a missing or non-text key or
// command).
std::expected<PageMessage, std::string> parse_page_message(std::string_view text);

// The arguments and headers of an admitted call; an error for bad base64, an upload size that
// is no whole number (or comes with inline bytes), or a header that is not text.
std::expected<CallArguments, std::string> read_call_arguments(PageMessage& message);

// Compares the call's key with the launch's key without an early exit on the first difference.
bool invoke_key_matches(std::string_view expected, std::string_view given);

// Reply envelopes the bridge script unpacks: {"ok": value}, {"fetch": address} for bytes that
// wait at that address of the page scheme, {"answerAt": address} for a large envelope that waits
// there as text, {"upload": address} for where the call's next bytes go, {"err": text}.
std::string encode_resolved(const nlohmann::json& value);
std::string encode_resolved_fetch(std::string_view address);
std::string encode_answer_at(std::string_view address);
std::string encode_upload_at(std::string_view address);
std::string encode_rejected(std::string_view text);

// JSON text of `value` that is safe to put into a script as an expression: ASCII only (so line
// and paragraph separators and any other character are escaped) and invalid UTF-8 replaced.
std::string script_literal(const nlohmann::json& value);

// JSON text for the page, invalid UTF-8 replaced instead of throwing.
std::string to_json_text(const nlohmann::json& value);

// The internal-object script for one web view: the template's two markers replaced by this
// launch's key and the web view's labels, each as a script literal.
std::string bridge_key_script(std::string_view script_template, std::string_view invoke_key,
                              std::string_view window_label, std::string_view webview_label);

// What a call's key addresses.
struct CallRoute {
  enum class Kind { channel_fetch, service, host_command } kind;
  std::string service;    // for service calls: the part between "plugin:" and the first "|"
  std::string operation;  // for service calls: the part after that "|" (empty when none)
};
CallRoute route_call(std::string_view command);

// The engine's page URI decides the origin: local only for the framework's own scheme.
CallSource call_source_for(std::string_view page_uri);

}  // namespace korvane::framework
