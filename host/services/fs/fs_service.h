#pragma once
// The program's file-system service ("fs"): whole-file reads and writes, open files and line
// readers shared with the page by `rid`, directories, removal, renaming and copying. Every path
// a call names is held against the call's scope before anything is touched.

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/framework/services/base_directories.h"
#include "host/framework/services/operation_service.h"
#include "host/services/fs/call_path.h"

namespace korvane::services {

// What a file-system call answers: JSON, or raw bytes (read_file).
using FsReply = std::variant<nlohmann::json, std::vector<std::uint8_t>>;

class FsService final : public OperationService {
 public:
  FsService();

  // Runs one operation on the calling thread and gives its answer; handle() runs the same work
  // on the shared runtime and answers the page with it. Unknown operations are an error here.
  std::expected<FsReply, std::string> perform(std::string_view operation,
                                              const framework::Invocation& call);

 private:
  using Body = std::expected<FsReply, std::string> (FsService::*)(const framework::Invocation&);

  std::expected<void, std::string> on_initialise(const nlohmann::json& config) override;
  void add(std::string operation, Body body);

  std::expected<FsReply, std::string> read_file(const framework::Invocation& call);
  std::expected<FsReply, std::string> read_text_file(const framework::Invocation& call);
  std::expected<FsReply, std::string> read_text_file_lines(const framework::Invocation& call);
  std::expected<FsReply, std::string> read_text_file_lines_next(const framework::Invocation& call);
  std::expected<FsReply, std::string> write_file(const framework::Invocation& call);
  std::expected<FsReply, std::string> write_text_file(const framework::Invocation& call);
  // The path and options travel in the request headers when the data is a raw byte payload.
  std::expected<FsReply, std::string> write_whole_file(const framework::Invocation& call,
                                                       std::string_view operation);
  std::expected<FsReply, std::string> write(const framework::Invocation& call);
  std::expected<FsReply, std::string> open(const framework::Invocation& call);
  std::expected<FsReply, std::string> create(const framework::Invocation& call);
  std::expected<FsReply, std::string> ftruncate(const framework::Invocation& call);
  std::expected<FsReply, std::string> truncate(const framework::Invocation& call);
  std::expected<FsReply, std::string> exists(const framework::Invocation& call);
  std::expected<FsReply, std::string> mkdir(const framework::Invocation& call);
  std::expected<FsReply, std::string> read_dir(const framework::Invocation& call);
  std::expected<FsReply, std::string> remove(const framework::Invocation& call);
  std::expected<FsReply, std::string> rename(const framework::Invocation& call);
  std::expected<FsReply, std::string> copy_file(const framework::Invocation& call);

  // The path under `path_key`, joined to the base directory named under `base_key` in the
  // call's options, after the scope admitted it as the operation uses its last component.
  std::expected<fs::CheckedPath, std::string> admitted_path(
      const framework::Invocation& call, std::string_view operation, std::string_view path_key,
      std::string_view base_key,
      context::FinalLink final_link = context::FinalLink::followed) const;

  std::map<std::string, Body, std::less<>> bodies_;
  DirectorySources sources_;
};

std::unique_ptr<framework::Service> make_fs_service();

}  // namespace korvane::services
