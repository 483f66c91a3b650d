#pragma once
// The program's key-value store service ("store"): stores are JSON files below the application's
// data directory, shared with the page by `rid`. The page keeps "notificationSettings.json" here.

#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "host/framework/services/operation_service.h"

namespace korvane::services {

class StoreService final : public OperationService {
 public:
  StoreService();

  // Runs one operation and gives its answer; handle() answers the page with the same. The work
  // is small and in memory (saving a small file at most), so it runs on the main thread, in the
  // order the page made its calls.
  std::expected<nlohmann::json, std::string> perform(std::string_view operation,
                                                     const framework::Invocation& call);

 private:
  using Body =
      std::expected<nlohmann::json, std::string> (StoreService::*)(const framework::Invocation&);

  std::expected<void, std::string> on_initialise(const nlohmann::json& config) override;
  void add(std::string operation, Body body);

  std::expected<nlohmann::json, std::string> load(const framework::Invocation& call);
  std::expected<nlohmann::json, std::string> get_store(const framework::Invocation& call);
  std::expected<nlohmann::json, std::string> get(const framework::Invocation& call);
  std::expected<nlohmann::json, std::string> set(const framework::Invocation& call);
  std::expected<nlohmann::json, std::string> has(const framework::Invocation& call);
  std::expected<nlohmann::json, std::string> erase(const framework::Invocation& call);
  std::expected<nlohmann::json, std::string> clear(const framework::Invocation& call);
  std::expected<nlohmann::json, std::string> reset(const framework::Invocation& call);
  std::expected<nlohmann::json, std::string> keys(const framework::Invocation& call);
  std::expected<nlohmann::json, std::string> values(const framework::Invocation& call);
  std::expected<nlohmann::json, std::string> entries(const framework::Invocation& call);
  std::expected<nlohmann::json, std::string> length(const framework::Invocation& call);
  std::expected<nlohmann::json, std::string> save(const framework::Invocation& call);
  std::expected<nlohmann::json, std::string> reload(const framework::Invocation& call);

  // The store file the call's `path` names, below the data directory.
  std::expected<std::string, std::string> file_path(const framework::Invocation& call,
                                                    std::string_view operation) const;
  // The rid of the loaded store of that file, if it is still open.
  std::optional<framework::ResourceId> loaded(const std::string& file_path) const;

  std::map<std::string, Body, std::less<>> bodies_;
  std::expected<std::string, std::string> data_directory_ =
      std::unexpected(std::string("the store service is not initialised"));
  mutable std::mutex loaded_mutex_;
  std::map<std::string, framework::ResourceId> loaded_;  // file path to rid
};

// Makes the store service. Nothing is set on it: stores are named by the page.
class StoreServiceBuilder {
 public:
  std::unique_ptr<framework::Service> build() const;
};

}  // namespace korvane::services
