// Every message a page posts to the bridge is read here first: the call message, then, for an
// admitted call, its arguments, which the services read with ServiceArguments and may send back
// to pages (events) or keep (the store). None of that may fault on any text, and a value that
// was read goes back to the page as JSON that reads as the same value.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>

#include "host/framework/bridge_protocol.h"
#include "host/framework/services/service_arguments.h"

namespace {

using namespace korvane;
using nlohmann::json;

[[noreturn]] void fail(const char* property) {
  std::fprintf(stderr, "property broken: %s\n", property);
  std::abort();
}

void expect_ascii(const std::string& text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) fail("a script literal is ASCII");
  }
}

// A value sent back in a reply envelope reads back as itself (numbers too large for a double
// are written as null, which JSON cannot do better).
void expect_round_trip(const json& value) {
  const json reply = json::parse(framework::encode_resolved(value), nullptr, false);
  if (reply.is_discarded() || !reply.contains("ok")) fail("a reply envelope is JSON");
  const std::string literal = framework::script_literal(value);
  expect_ascii(literal);
  const json from_literal = json::parse(literal, nullptr, false);
  if (from_literal.is_discarded()) fail("a script literal is JSON");
  if (reply["ok"] != from_literal) fail("a reply and a script literal carry the same value");
}

void read_arguments(const std::string& operation, const json& args) {
  const services::ServiceArguments arguments(operation, &args);
  if (!args.is_object()) {
    (void)arguments.optional_value("options");
    return;
  }
  for (const auto& [key, value] : args.items()) {
    (void)arguments.text(key);
    (void)arguments.optional_text(key);
    (void)arguments.integer(key);
    (void)arguments.optional_integer(key);
    (void)arguments.boolean(key);
    (void)arguments.number(key);
    const auto copied = arguments.value(key);
    if (!copied) {
      if (!value.is_null()) fail("a present value can be read");
      continue;
    }
    if (*copied != value) fail("a value is read unchanged");
    const auto optional = arguments.optional_value(key);
    if (!optional || *optional != value) fail("an optional value is read unchanged");
    expect_round_trip(*copied);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto message = framework::parse_page_message(text);
  if (!message) return 0;
  (void)framework::invoke_key_matches("expected-invoke-key", message->key);
  const framework::CallRoute route = framework::route_call(message->command);
  auto arguments = framework::read_call_arguments(*message);
  if (!arguments) return 0;
  for (const auto& [name, value] : arguments->headers) {
    expect_ascii(framework::script_literal(json{{name, value}}));
  }
  if (const json* args = std::get_if<json>(&arguments->payload)) {
    read_arguments(route.operation, *args);
    expect_round_trip(*args);
  } else {
    const services::ServiceArguments bytes_call(route.operation, nullptr);
    if (bytes_call.value("data")) fail("a byte payload has no named values");
  }
  return 0;
}
