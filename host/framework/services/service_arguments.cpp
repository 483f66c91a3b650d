/*
 * Looks up typed, named fields in an operation's JSON arguments and builds the error texts that
 * services send back. Every getter goes through find, which tells three cases apart: a call with
 * no JSON arguments, which is an error; a key that is absent or null, which gives a null pointer;
 * and a present value. Required getters turn the null pointer into the missing-key message and
 * optional getters into an empty result, while a wrong type becomes a mismatch message that uses
 * describe.
 */
#include "host/framework/services/service_arguments.h"

namespace korvane::services {
namespace {

// Names the found value in mismatch messages; strings go through dump, so they appear quoted and
// escaped, and 5 appears as integer `5`.
std::string describe(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case nlohmann::json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case nlohmann::json::value_t::string:
      return "string " + value.dump();
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

}  // namespace

std::string ServiceArguments::failure(std::string_view key, std::string_view reason) const {
  // For key "path" and operation "normalize" the message begins: invalid args `path` for command
  // `normalize`:.
  return "invalid args `" + std::string(key) + "` for command `" + std::string(operation_) +
         "`: " + std::string(reason);
}

std::string ServiceArguments::missing(std::string_view key) const {
  return failure(
      key, "command " + std::string(operation_) + " missing required key " + std::string(key));
}

std::string ServiceArguments::mismatch(std::string_view key, const nlohmann::json& found,
                                       std::string_view expected) const {
  return failure(key, "invalid type: " + describe(found) + ", expected " + std::string(expected));
}

std::expected<const nlohmann::json*, std::string> ServiceArguments::find(
    std::string_view key) const {
  // A null args_ means the call carried bytes, not JSON; this is reported as an error even by the
  // optional getters.
  if (args_ == nullptr) {
    return std::unexpected(failure(key, "command " + std::string(operation_) +
                                            " expected a value for key " + std::string(key) +
                                            " but the IPC call used a bytes payload"));
  }
  // Arguments that are not an object, such as an array, are treated as having no keys instead of
  // failing.
  if (!args_->is_object()) return nullptr;
  const auto it = args_->find(key);
  // An explicit JSON null counts as absent, so the optional getters return empty for it.
  if (it == args_->end() || it->is_null()) return nullptr;
  return &*it;
}

std::expected<std::string, std::string> ServiceArguments::text(std::string_view key) const {
  auto found = find(key);
  if (!found) return std::unexpected(found.error());
  if (*found == nullptr) return std::unexpected(missing(key));
  if (!(*found)->is_string()) return std::unexpected(mismatch(key, **found, "a string"));
  return (*found)->get<std::string>();
}

std::expected<std::optional<std::string>, std::string> ServiceArguments::optional_text(
    std::string_view key) const {
  auto found = find(key);
  if (!found) return std::unexpected(found.error());
  if (*found == nullptr) return std::optional<std::string>();
  if (!(*found)->is_string()) return std::unexpected(mismatch(key, **found, "a string"));
  return (*found)->get<std::string>();
}

std::expected<std::int64_t, std::string> ServiceArguments::integer(std::string_view key) const {
  // Built on optional_integer so that the unsigned range check is shared.
  auto found = optional_integer(key);
  if (!found) return std::unexpected(found.error());
  if (!*found) return std::unexpected(missing(key));
  return **found;
}

std::expected<std::optional<std::int64_t>, std::string> ServiceArguments::optional_integer(
    std::string_view key) const {
  auto found = find(key);
  if (!found) return std::unexpected(found.error());
  if (*found == nullptr) return std::optional<std::int64_t>();
  const nlohmann::json& value = **found;
  // The JSON reader counts unsigned numbers as integers too: take those apart first.
  if (value.is_number_unsigned()) {
    const auto unsigned_value = value.get<std::uint64_t>();
    if (unsigned_value <= static_cast<std::uint64_t>(INT64_MAX)) {
      return static_cast<std::int64_t>(unsigned_value);
    }
  } else if (value.is_number_integer()) {
    return value.get<std::int64_t>();
  }
  return std::unexpected(mismatch(key, value, "an integer"));
}

std::expected<bool, std::string> ServiceArguments::boolean(std::string_view key) const {
  auto found = find(key);
  if (!found) return std::unexpected(found.error());
  if (*found == nullptr) return std::unexpected(missing(key));
  if (!(*found)->is_boolean()) return std::unexpected(mismatch(key, **found, "a boolean"));
  return (*found)->get<bool>();
}

std::expected<double, std::string> ServiceArguments::number(std::string_view key) const {
  auto found = find(key);
  if (!found) return std::unexpected(found.error());
  if (*found == nullptr) return std::unexpected(missing(key));
  // Integers are accepted as well and converted to double.
  if (!(*found)->is_number()) return std::unexpected(mismatch(key, **found, "a number"));
  return (*found)->get<double>();
}

std::expected<nlohmann::json, std::string> ServiceArguments::value(std::string_view key) const {
  auto found = find(key);
  if (!found) return std::unexpected(found.error());
  if (*found == nullptr) return std::unexpected(missing(key));
  return **found;
}

std::expected<nlohmann::json, std::string> ServiceArguments::optional_value(
    std::string_view key) const {
  auto found = find(key);
  if (!found) return std::unexpected(found.error());
  // An absent or null key gives a JSON null, not an error.
  if (*found == nullptr) return nlohmann::json();
  return **found;
}

std::expected<const nlohmann::json*, std::string> ServiceArguments::optional_ref(
    std::string_view key) const {
  // The pointer refers into the arguments JSON and is null when the key is absent or null, so it
  // is valid only while that JSON lives.
  return find(key);
}

}  // namespace korvane::services
