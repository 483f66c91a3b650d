/*
 * Turns the page's call text into a key, a command and the unread members. After the access check,
 * it reads those members into a payload and headers. It also builds the reply envelopes, the key
 * script, and a call's route and origin. Parsing does not throw on bad input: nesting depth is
 * checked first and the JSON parser runs without exceptions. Output replaces invalid UTF-8 instead
 * of failing.
 */
#include "host/framework/bridge_protocol.h"

#include <algorithm>
#include <cctype>

#include "host/context/permission_grant.h"
#include "host/framework/bridge_base64.h"
#include "host/framework/page_scheme.h"
#include "host/json/json_nesting.h"

namespace korvane::framework {

using nlohmann::json;

std::expected<PageMessage, std::string> parse_page_message(std::string_view text) {
  // Overly deep nesting is refused before parsing, so the parser is never handed such text.
  if (korvane::json_text::nested_too_deep(text)) {
    return std::unexpected("malformed call: " + korvane::json_text::nested_too_deep_text());
  }
  json message = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!message.is_object()) return std::unexpected("malformed call");
  const auto key = message.find("key");
  const auto cmd = message.find("cmd");
  if (key == message.end() || !key->is_string() || cmd == message.end() || !cmd->is_string()) {
    return std::unexpected("malformed call");
  }
  PageMessage out;
  out.key = key->get<std::string>();
  out.command = cmd->get<std::string>();
  // key and cmd are erased, so rest holds only what read_call_arguments looks at later.
  message.erase("key");
  message.erase("cmd");
  out.rest = std::move(message);
  return out;
}

std::expected<CallArguments, std::string> read_call_arguments(PageMessage& message) {
  CallArguments out;
  json& rest = message.rest;
  const auto upload = rest.find("upload");
  if (upload != rest.end()) {
    // An upload must be a non-negative integer and cannot come with inline bytes; -1 or 5.0 is
    // malformed. Its payload starts as empty RawBytes for the slices to fill. When upload or bytes
    // is present, args is ignored.
    if (!upload->is_number_unsigned() || rest.contains("bytes")) {
      return std::unexpected("malformed call");
    }
    out.upload = upload->get<std::uint64_t>();
    out.payload = RawBytes();
  } else if (const auto bytes = rest.find("bytes"); bytes != rest.end()) {
    if (!bytes->is_string()) return std::unexpected("malformed call");
    auto decoded = decode_base64(bytes->get_ref<const std::string&>());
    if (!decoded) return std::unexpected("malformed call");
    out.payload = std::move(*decoded);
  } else if (const auto args = rest.find("args"); args != rest.end() && !args->is_null()) {
    out.payload = std::move(*args);
  }
  if (const auto headers = rest.find("headers"); headers != rest.end()) {
    if (!headers->is_object()) return std::unexpected("malformed call");
    for (const auto& [name, value] : headers->items()) {
      // One non-text header value refuses the whole call.
      if (!value.is_string()) return std::unexpected("malformed call");
      out.headers.emplace(name, value.get<std::string>());
    }
  }
  return out;
}

bool invoke_key_matches(std::string_view expected, std::string_view given) {
  // A length mismatch sets the difference before the loop. The loop still walks every expected
  // character, filling in NUL where the given key is shorter. For example, expected "abc" and
  // given "ab" start at 1, and the result stays false.
  unsigned char difference = expected.size() == given.size() ? 0 : 1;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const char g = i < given.size() ? given[i] : '\0';
    difference |= static_cast<unsigned char>(expected[i] ^ g);
  }
  return difference == 0;
}

std::string to_json_text(const json& value) {
  // Compact output with indent -1 and non-ASCII characters kept as they are.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string encode_resolved(const json& value) { return to_json_text(json{{"ok", value}}); }

std::string encode_resolved_fetch(std::string_view address) {
  return to_json_text(json{{"fetch", std::string(address)}});
}

std::string encode_answer_at(std::string_view address) {
  return to_json_text(json{{"answerAt", std::string(address)}});
}

std::string encode_upload_at(std::string_view address) {
  return to_json_text(json{{"upload", std::string(address)}});
}

std::string encode_rejected(std::string_view text) {
  return to_json_text(json{{"err", std::string(text)}});
}

std::string script_literal(const json& value) {
  return value.dump(-1, ' ', /*ensure_ascii=*/true, json::error_handler_t::replace);
}

namespace {

// The search resumes after the inserted value, so a value that itself contains the marker is not
// replaced again and the loop ends.
void replace_all(std::string& text, std::string_view marker, const std::string& value) {
  for (auto at = text.find(marker); at != std::string::npos;
       at = text.find(marker, at + value.size())) {
    text.replace(at, marker.size(), value);
  }
}

}  // namespace

std::string bridge_key_script(std::string_view script_template, std::string_view invoke_key,
                              std::string_view window_label, std::string_view webview_label) {
  std::string script(script_template);
  replace_all(script, "__INVOKE_KEY_MARKER__", script_literal(std::string(invoke_key)));
  replace_all(script, "__LABELS_MARKER__",
              script_literal(json{{"window", std::string(window_label)},
                                  {"webview", std::string(webview_label)}}));
  return script;
}

CallRoute route_call(std::string_view command) {
  // Examples: "plugin:fs|read" gives service fs and operation read. "plugin:fs" gives service fs
  // with an empty operation. "open" is a host command.
  if (command == context::channel_fetch_key) return {CallRoute::Kind::channel_fetch, {}, {}};
  constexpr std::string_view prefix = "plugin:";
  if (!command.starts_with(prefix)) return {CallRoute::Kind::host_command, {}, {}};
  const std::string_view rest = command.substr(prefix.size());
  const auto bar = rest.find('|');
  if (bar == std::string_view::npos) return {CallRoute::Kind::service, std::string(rest), {}};
  return {CallRoute::Kind::service, std::string(rest.substr(0, bar)),
          std::string(rest.substr(bar + 1))};
}

CallSource call_source_for(std::string_view page_uri) {
  const auto colon = page_uri.find(':');
  if (colon != std::string_view::npos) {
    std::string scheme(page_uri.substr(0, colon));
    // The scheme is compared case-insensitively, and the full URI is kept as the source either
    // way. A URI with no colon, including the empty one, is remote.
    std::ranges::transform(scheme, scheme.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (scheme == page_scheme) return {context::CallOrigin::local, std::string(page_uri)};
  }
  return {context::CallOrigin::remote, std::string(page_uri)};
}

std::string page_url(std::string_view app_path) {
  while (app_path.starts_with('/')) app_path.remove_prefix(1);
  return std::string(page_origin) + "/" + std::string(app_path);
}

}  // namespace korvane::framework
