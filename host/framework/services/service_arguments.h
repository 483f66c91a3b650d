#pragma once
// Reads the arguments of one service call with the texts the page sees when one is wrong:
// "invalid args `<key>` for command `<operation>`: <reason>".

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::services {

class ServiceArguments {
 public:
  // `args` is the call's JSON object, or null when the page sent a raw byte payload.
  ServiceArguments(std::string_view operation, const nlohmann::json* args)
      : operation_(operation), args_(args) {}

  std::expected<std::string, std::string> text(std::string_view key) const;
  std::expected<std::optional<std::string>, std::string> optional_text(std::string_view key) const;
  std::expected<std::int64_t, std::string> integer(std::string_view key) const;
  std::expected<std::optional<std::int64_t>, std::string> optional_integer(
      std::string_view key) const;
  std::expected<bool, std::string> boolean(std::string_view key) const;
  std::expected<double, std::string> number(std::string_view key) const;
  // Any JSON value; absent is an error.
  std::expected<nlohmann::json, std::string> value(std::string_view key) const;
  // Null when absent (or null).
  std::expected<nlohmann::json, std::string> optional_value(std::string_view key) const;
  // The value itself rather than a copy, valid as long as the call's arguments; a null pointer
  // when absent (or null).
  std::expected<const nlohmann::json*, std::string> optional_ref(std::string_view key) const;

 private:
  // The value under `key`; null when absent or null. Fails on a byte payload.
  std::expected<const nlohmann::json*, std::string> find(std::string_view key) const;
  std::string failure(std::string_view key, std::string_view reason) const;
  std::string missing(std::string_view key) const;
  std::string mismatch(std::string_view key, const nlohmann::json& found,
                       std::string_view expected) const;

  std::string_view operation_;
  const nlohmann::json* args_;
};

}  // namespace korvane::services
