/*
 * Reads one required string argument of a host command from the page's JSON and turns every way of
 * failing into a single error text. A byte payload, a missing key and a value that is not a string
 * each produce their own reason, wrapped by invalid_args. get is only called after the type check,
 * so the expected failures never throw.
 */
#include "src/main/host_command_arguments.h"

namespace korvane::app {
namespace {

std::string invalid_args(std::string_view command, std::string_view key, std::string_view reason) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(reason);
  return text;
}

// Names the kind of value found; scalars are shown too, containers only by kind so that a large
// page value does not end up in the error text.
std::string type_mismatch(const nlohmann::json& found) {
  std::string text = "invalid type: ";
  text.append(found.type_name());
  // For the number 42 this gives "invalid type: number `42`, expected a string"; for an array it
  // gives only "invalid type: array, expected a string".
  if (found.is_primitive()) text.append(" `").append(found.dump()).append("`");
  text.append(", expected a string");
  return text;
}

}  // namespace

std::expected<std::string, std::string> read_string_argument(std::string_view command,
                                                             std::string_view key,
                                                             const nlohmann::json* arguments) {
  if (arguments == nullptr) {
    std::string reason = "command ";
    reason.append(command)
        .append(" expected a value for key ")
        .append(key)
        .append(" but the IPC call used a bytes payload");
    return std::unexpected(invalid_args(command, key, reason));
  }
  // A value that is not an object, such as an array or a bare string, is reported as missing the
  // key.
  const auto found = arguments->is_object() ? arguments->find(key) : arguments->end();
  if (found == arguments->end()) {
    std::string reason = "command ";
    reason.append(command).append(" missing required key ").append(key);
    return std::unexpected(invalid_args(command, key, reason));
  }
  if (!found->is_string())
    return std::unexpected(invalid_args(command, key, type_mismatch(*found)));
  // The result is a copy, so it does not refer into the page's JSON.
  return found->get<std::string>();
}

}  // namespace korvane::app
