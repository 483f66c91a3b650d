/*
 * Answers the page's file-system calls. The constructor stores each operation as a member-function
 * body and wraps it so the call moves into a task on the shared runtime; there `perform` finds the
 * body, and its result rejects the call or resolves it, with bytes as a raw reply and anything
 * else as JSON. Bodies that take a path go through `admitted_path`: it reads the path text and the
 * base-directory number, resolves them with the sources set in `on_initialise`, and checks the
 * result against the scope built from the call's grant entries before any file work begins. Open
 * files and line readers stay as resources the page holds by rid, and later calls find them by
 * that id.
 */
#include "host/services/fs/fs_service.h"

#include <limits>
#include <span>
#include <utility>

#include "host/context/app_context.h"
#include "host/context/path_scope.h"
#include "host/context/permission_grant.h"
#include "host/framework/runtime.h"
#include "host/json/json_nesting.h"
#include "host/services/fs/call_path.h"
#include "host/services/fs/file_operations.h"
#include "host/services/fs/file_options.h"

namespace korvane::services {
namespace {

using fs::Bytes;
using Result = std::expected<FsReply, std::string>;

// What the page holds by `rid`.
struct OpenFileResource final : framework::Resource {
  // The resource owns the OpenFile, so the descriptor lives as long as the resource and is closed
  // with the OpenFile.
  explicit OpenFileResource(std::unique_ptr<fs::OpenFile> file) : file(std::move(file)) {}
  std::unique_ptr<fs::OpenFile> file;
};
// Keeps the reader, with its buffered data and position, alive between calls to
// read_text_file_lines_next.
struct LineReaderResource final : framework::Resource {
  explicit LineReaderResource(std::unique_ptr<fs::LineReader> reader) : reader(std::move(reader)) {}
  std::unique_ptr<fs::LineReader> reader;
};

// A text field of the call: from the JSON arguments, or from the request headers when the page
// sent the data as raw bytes.
std::expected<std::string, std::string> text_field(const framework::Invocation& call,
                                                   std::string_view operation,
                                                   std::string_view key) {
  // With JSON arguments the field comes through ServiceArguments and its own error text; only a
  // byte payload moves the fields into headers.
  if (!call.has_bytes()) return ServiceArguments(operation, call.args()).text(key);
  const auto it = call.headers.find(std::string(key));
  if (it == call.headers.end()) {
    return std::unexpected("invalid args `" + std::string(key) + "` for command `" +
                           std::string(operation) + "`: missing header " + std::string(key));
  }
  return it->second;
}

// The call's options object (null when absent): the "options" argument, or the "options" header
// holding JSON text beside a byte payload.
std::expected<nlohmann::json, std::string> options_of(const framework::Invocation& call,
                                                      std::string_view operation) {
  if (!call.has_bytes()) return ServiceArguments(operation, call.args()).optional_value("options");
  const auto it = call.headers.find("options");
  // An absent or empty header gives JSON null, which the option readers take as "no options".
  if (it == call.headers.end() || it->second.empty()) return nlohmann::json();
  const auto invalid = [&](std::string_view why) {
    return std::unexpected("invalid args `options` for command `" + std::string(operation) +
                           "`: " + std::string(why));
  };
  // Nesting depth is checked on the raw text before any parse, so overly deep JSON is refused
  // without being built.
  if (json_text::nested_too_deep(it->second)) return invalid(json_text::nested_too_deep_text());
  // The overload with `false` does not throw: bad text comes back as a discarded value, checked
  // just below.
  nlohmann::json options = nlohmann::json::parse(it->second, nullptr, false);
  if (options.is_discarded()) return invalid("the header is not JSON");
  return options;
}

std::expected<framework::ResourceId, std::string> rid_field(const framework::Invocation& call,
                                                            std::string_view operation) {
  std::int64_t rid = 0;
  // In a byte call the rid arrives as header text, for example "12" gives 12, while "12a" uses
  // only 2 of its 3 characters and is refused, as is a value that makes stoll throw.
  if (call.has_bytes()) {
    auto text = text_field(call, operation, "rid");
    if (!text) return std::unexpected(text.error());
    try {
      std::size_t used = 0;
      rid = std::stoll(*text, &used);
      if (used != text->size()) throw std::invalid_argument("rid");
    } catch (const std::exception&) {
      return std::unexpected("invalid args `rid` for command `" + std::string(operation) +
                             "`: not a whole number");
    }
  } else {
    auto read = ServiceArguments(operation, call.args()).integer("rid");
    if (!read) return std::unexpected(read.error());
    rid = *read;
  }
  // Negative values and values above ResourceId's maximum fail here instead of wrapping in the
  // cast below.
  if (rid < 0 || rid > std::numeric_limits<framework::ResourceId>::max()) {
    return std::unexpected("bad resource id " + std::to_string(rid));
  }
  return static_cast<framework::ResourceId>(rid);
}

// The bytes to write: the raw payload as it is (no copy of what may be many megabytes), or
// "data" as a list of byte values or as a text, decoded into `decoded`.
std::expected<std::span<const std::uint8_t>, std::string> data_field(
    const framework::Invocation& call, std::string_view operation, Bytes& decoded) {
  // The span borrows the invocation's payload, so it stays valid only while `call` does.
  if (const auto* bytes = call.bytes()) return std::span<const std::uint8_t>(*bytes);
  auto data = ServiceArguments(operation, call.args()).value("data");
  if (!data) return std::unexpected(data.error());
  // A text is written as its own bytes, with no encoding step.
  if (data->is_string()) {
    const auto& text = data->get_ref<const std::string&>();
    decoded.assign(text.begin(), text.end());
    return std::span<const std::uint8_t>(decoded);
  }
  const std::string wrong = "invalid args `data` for command `" + std::string(operation) +
                            "`: expected a text or a list of byte values";
  if (!data->is_array()) return std::unexpected(wrong);
  decoded.reserve(data->size());
  for (const auto& value : *data) {
    // Each element must be an integer from 0 to 255; [104, 105] gives two bytes, while a single
    // 256, -1 or 1.5 refuses the whole list.
    if (!value.is_number_unsigned() && !value.is_number_integer()) return std::unexpected(wrong);
    const auto number = value.get<std::int64_t>();
    if (number < 0 || number > 255) return std::unexpected(wrong);
    decoded.push_back(static_cast<std::uint8_t>(number));
  }
  return std::span<const std::uint8_t>(decoded);
}

std::expected<std::uint64_t, std::string> length_field(const framework::Invocation& call,
                                                       std::string_view operation) {
  auto length = ServiceArguments(operation, call.args()).optional_integer("len");
  if (!length) return std::unexpected(length.error());
  if (*length && **length < 0) {
    return std::unexpected("invalid args `len` for command `" + std::string(operation) +
                           "`: must not be negative");
  }
  // An absent "len" means 0, so a truncate without it empties the file.
  return static_cast<std::uint64_t>(length->value_or(0));
}

// An exclusive create makes a new entry under the last name and never goes through a link there.
context::FinalLink final_link_of(bool create_new) {
  // Every other call follows a link at the last name, so the scope judges what the link points to.
  return create_new ? context::FinalLink::kept : context::FinalLink::followed;
}

Result json_reply(nlohmann::json value) { return FsReply(std::move(value)); }

// Drops a successful value and answers JSON null, so calls with no result all reply the same way.
template <class T>
Result done_or(const std::expected<T, std::string>& result) {
  if (!result) return std::unexpected(result.error());
  return FsReply(nlohmann::json());
}

}  // namespace

// Each name maps to its body in bodies_ and to a handler registered with the framework through
// `add`.
FsService::FsService() : OperationService("fs") {
  add("read_file", &FsService::read_file);
  add("read_text_file", &FsService::read_text_file);
  add("read_text_file_lines", &FsService::read_text_file_lines);
  add("read_text_file_lines_next", &FsService::read_text_file_lines_next);
  add("write_file", &FsService::write_file);
  add("write_text_file", &FsService::write_text_file);
  add("write", &FsService::write);
  add("open", &FsService::open);
  add("create", &FsService::create);
  add("ftruncate", &FsService::ftruncate);
  add("truncate", &FsService::truncate);
  add("exists", &FsService::exists);
  add("mkdir", &FsService::mkdir);
  add("read_dir", &FsService::read_dir);
  add("remove", &FsService::remove);
  add("rename", &FsService::rename);
  add("copy_file", &FsService::copy_file);
}

std::expected<void, std::string> FsService::on_initialise(const nlohmann::json&) {
  // `sources_` is set once here; every base-directory lookup in admitted_path reads it.
  sources_ = process_directory_sources(app().context().config.identifier);
  return {};
}

void FsService::add(std::string operation, Body body) {
  // emplace keeps the first body when a name is added twice.
  bodies_.emplace(operation, body);
  // The handler and its task both hold `this`, so the service has to stay alive until every
  // spawned task has run.
  add_operation(operation, [this, operation](framework::Invocation& call) {
    // File work may block: it runs on the shared runtime. The task takes only what the work
    // reads, so nothing of the web view is released off the main thread.
    auto task_call = std::make_shared<framework::Invocation>();
    task_call->command = call.command;
    // Moving leaves the original invocation without payload, headers or responder; only the task's
    // copy is read from here on.
    task_call->payload = std::move(call.payload);
    task_call->headers = std::move(call.headers);
    task_call->grant_entries = call.grant_entries;
    task_call->responder = std::move(call.responder);
    framework::spawn([this, operation, task_call] {
      auto reply = perform(operation, *task_call);
      // Each branch answers the responder once: reject on failure, raw bytes, or JSON.
      if (!reply) return task_call->responder.reject(reply.error());
      // Only read_file returns bytes; every other body replies with JSON.
      if (auto* bytes = std::get_if<std::vector<std::uint8_t>>(&*reply)) {
        return task_call->responder.resolve_bytes(std::move(*bytes));
      }
      task_call->responder.resolve(std::get<nlohmann::json>(*reply));
    });
  });
}

std::expected<FsReply, std::string> FsService::perform(std::string_view operation,
                                                       const framework::Invocation& call) {
  const auto it = bodies_.find(operation);
  // A name missing from bodies_ is rejected with this text rather than dispatched.
  if (it == bodies_.end()) return std::unexpected("no operation " + std::string(operation));
  return (this->*(it->second))(call);
}

std::expected<fs::CheckedPath, std::string> FsService::admitted_path(
    const framework::Invocation& call, std::string_view operation, std::string_view path_key,
    std::string_view base_key, context::FinalLink final_link) const {
  // The steps run in order (path text, options, base number, resolution, scope), and the first
  // failure is what the page sees.
  auto path = text_field(call, operation, path_key);
  if (!path) return std::unexpected(path.error());
  auto options = options_of(call, operation);
  if (!options) return std::unexpected(options.error());
  auto base = fs::read_base_directory_number(*options, base_key);
  if (!base) return std::unexpected(base.error());
  // resolve_call_path takes the text, the optional base number and sources_; its failure text
  // reaches the page unchanged.
  auto resolved = fs::resolve_call_path(*path, *base, sources_);
  if (!resolved) return std::unexpected(resolved.error());

  // The call's scope: the records of the entries that admitted it, then the service's own.
  const auto records = context::scope_records_for_call(app().context().grant_checker.grant,
                                                       call.grant_entries, name());
  auto scope = context::read_path_scope(records, context::path_variables_from_environment());
  if (!scope) return std::unexpected(scope.error());
  // `final_link` decides whether a link at the last name is judged as itself (kept) or by its
  // target (followed).
  return fs::check_scope(*scope, *resolved, final_link);
}

Result FsService::read_file(const framework::Invocation& call) {
  auto path = admitted_path(call, "read_file", "path", "baseDir");
  if (!path) return std::unexpected(path.error());
  auto content = fs::read_whole_file(*path);
  if (!content) return std::unexpected(content.error());
  return FsReply(std::move(*content));
}

Result FsService::read_text_file(const framework::Invocation& call) {
  auto path = admitted_path(call, "read_text_file", "path", "baseDir");
  if (!path) return std::unexpected(path.error());
  auto content = fs::read_whole_file(*path);
  if (!content) return std::unexpected(content.error());
  // The bridge writes invalid UTF-8 as replacement characters.
  return json_reply(std::string(content->begin(), content->end()));
}

Result FsService::read_text_file_lines(const framework::Invocation& call) {
  auto path = admitted_path(call, "read_text_file_lines", "path", "baseDir");
  if (!path) return std::unexpected(path.error());
  auto reader = fs::open_line_reader(*path);
  if (!reader) return std::unexpected(reader.error());
  // The reply is the new rid, which the page passes to read_text_file_lines_next.
  return json_reply(
      app().resources().add(std::make_shared<LineReaderResource>(std::move(*reader))));
}

Result FsService::read_text_file_lines_next(const framework::Invocation& call) {
  auto rid = rid_field(call, "read_text_file_lines_next");
  if (!rid) return std::unexpected(rid.error());
  auto resource = app().resources().get<LineReaderResource>(*rid);
  // A rid that the table does not return as a line reader fails with this text.
  if (!resource) return std::unexpected("no line reader with rid " + std::to_string(*rid));
  auto line = resource->reader->next();
  if (!line) return std::unexpected(line.error());
  // [line, false] for each line, then [null, true]; the reader is released at the end.
  if (!*line) {
    app().resources().close(*rid);
    return json_reply(nlohmann::json::array({nullptr, true}));
  }
  return json_reply(nlohmann::json::array({std::move(**line), false}));
}

Result FsService::write_file(const framework::Invocation& call) {
  // write_file and write_text_file share one body; only the operation name in the error texts
  // differs.
  return write_whole_file(call, "write_file");
}

Result FsService::write_text_file(const framework::Invocation& call) {
  return write_whole_file(call, "write_text_file");
}

Result FsService::write_whole_file(const framework::Invocation& call, std::string_view operation) {
  auto options = options_of(call, operation);
  if (!options) return std::unexpected(options.error());
  // Its error is held back until the path is admitted, so a bad path is reported before bad
  // options; meanwhile a failed read counts as not create_new.
  auto write_options = fs::read_write_options(*options);
  auto path = admitted_path(call, operation, "path", "baseDir",
                            final_link_of(write_options && write_options->create_new));
  if (!path) return std::unexpected(path.error());
  if (!write_options) return std::unexpected(write_options.error());
  // `decoded` must outlive `data`, which may point into it.
  Bytes decoded;
  auto data = data_field(call, operation, decoded);
  if (!data) return std::unexpected(data.error());
  return done_or(fs::write_whole_file(*path, *data, *write_options));
}

Result FsService::write(const framework::Invocation& call) {
  auto rid = rid_field(call, "write");
  if (!rid) return std::unexpected(rid.error());
  Bytes decoded;
  auto data = data_field(call, "write", decoded);
  if (!data) return std::unexpected(data.error());
  // The rid is looked up only after the data is read, so a bad "data" argument fails before an
  // unknown rid does.
  auto resource = app().resources().get<OpenFileResource>(*rid);
  if (!resource) return std::unexpected("no open file with rid " + std::to_string(*rid));
  auto written = resource->file->write(*data);
  if (!written) return std::unexpected(written.error());
  return json_reply(*written);
}

Result FsService::open(const framework::Invocation& call) {
  auto options = options_of(call, "open");
  if (!options) return std::unexpected(options.error());
  auto open_options = fs::read_open_options(*options);
  // As in write_whole_file, option errors are reported only after the path is admitted.
  auto path = admitted_path(call, "open", "path", "baseDir",
                            final_link_of(open_options && open_options->create_new));
  if (!path) return std::unexpected(path.error());
  if (!open_options) return std::unexpected(open_options.error());
  auto file = fs::open_file(*path, *open_options);
  if (!file) return std::unexpected(file.error());
  return json_reply(app().resources().add(std::make_shared<OpenFileResource>(std::move(*file))));
}

Result FsService::create(const framework::Invocation& call) {
  auto path = admitted_path(call, "create", "path", "baseDir");
  if (!path) return std::unexpected(path.error());
  // A new empty file, or an existing one emptied, open for writing.
  fs::OpenOptions options;
  options.write = true;
  options.truncate = true;
  options.create = true;
  auto file = fs::open_file(*path, options);
  if (!file) return std::unexpected(file.error());
  return json_reply(app().resources().add(std::make_shared<OpenFileResource>(std::move(*file))));
}

Result FsService::ftruncate(const framework::Invocation& call) {
  auto rid = rid_field(call, "ftruncate");
  if (!rid) return std::unexpected(rid.error());
  auto length = length_field(call, "ftruncate");
  if (!length) return std::unexpected(length.error());
  auto resource = app().resources().get<OpenFileResource>(*rid);
  if (!resource) return std::unexpected("no open file with rid " + std::to_string(*rid));
  return done_or(resource->file->truncate(*length));
}

Result FsService::truncate(const framework::Invocation& call) {
  auto path = admitted_path(call, "truncate", "path", "baseDir");
  if (!path) return std::unexpected(path.error());
  auto length = length_field(call, "truncate");
  if (!length) return std::unexpected(length.error());
  // The path is admitted before "len" is read, so a path error hides a bad length.
  return done_or(fs::truncate_file(*path, *length));
}

Result FsService::exists(const framework::Invocation& call) {
  auto path = admitted_path(call, "exists", "path", "baseDir");
  if (!path) return std::unexpected(path.error());
  auto found = fs::path_exists(*path);
  if (!found) return std::unexpected(found.error());
  return json_reply(*found);
}

Result FsService::mkdir(const framework::Invocation& call) {
  // mkdir creates the last name itself, so a link already there is judged as the link.
  auto path = admitted_path(call, "mkdir", "path", "baseDir", context::FinalLink::kept);
  if (!path) return std::unexpected(path.error());
  auto options = options_of(call, "mkdir");
  if (!options) return std::unexpected(options.error());
  auto mkdir_options = fs::read_make_directory_options(*options);
  if (!mkdir_options) return std::unexpected(mkdir_options.error());
  return done_or(fs::make_directory(*path, *mkdir_options));
}

Result FsService::read_dir(const framework::Invocation& call) {
  auto path = admitted_path(call, "read_dir", "path", "baseDir");
  if (!path) return std::unexpected(path.error());
  auto entries = fs::list_directory(*path);
  if (!entries) return std::unexpected(entries.error());
  // Starts as an array so that an empty directory replies [] rather than null.
  nlohmann::json list = nlohmann::json::array();
  for (const auto& entry : *entries) {
    list.push_back({{"name", entry.name},
                    {"isDirectory", entry.is_directory},
                    {"isFile", entry.is_file},
                    {"isSymlink", entry.is_symlink}});
  }
  return json_reply(std::move(list));
}

Result FsService::remove(const framework::Invocation& call) {
  // remove deletes the entry itself; with a link at the last name, the link is what goes, not its
  // target.
  auto path = admitted_path(call, "remove", "path", "baseDir", context::FinalLink::kept);
  if (!path) return std::unexpected(path.error());
  auto options = options_of(call, "remove");
  if (!options) return std::unexpected(options.error());
  auto recursive = fs::read_recursive_flag(*options);
  if (!recursive) return std::unexpected(recursive.error());
  return done_or(fs::remove_path(*path, *recursive));
}

Result FsService::rename(const framework::Invocation& call) {
  // Both paths pass the scope before either is touched. A rename moves the entries themselves:
  // a link at either end is judged where it is, not where it leads.
  auto from = admitted_path(call, "rename", "oldPath", "oldPathBaseDir", context::FinalLink::kept);
  if (!from) return std::unexpected(from.error());
  auto to = admitted_path(call, "rename", "newPath", "newPathBaseDir", context::FinalLink::kept);
  if (!to) return std::unexpected(to.error());
  return done_or(fs::rename_path(*from, *to));
}

Result FsService::copy_file(const framework::Invocation& call) {
  // Unlike rename, no FinalLink is passed here, so both ends take admitted_path's default.
  auto from = admitted_path(call, "copy_file", "fromPath", "fromPathBaseDir");
  if (!from) return std::unexpected(from.error());
  auto to = admitted_path(call, "copy_file", "toPath", "toPathBaseDir");
  if (!to) return std::unexpected(to.error());
  return done_or(fs::copy_file(*from, *to));
}

// Each call builds a new, separate service; its sources are empty until on_initialise runs.
std::unique_ptr<framework::Service> make_fs_service() { return std::make_unique<FsService>(); }

}  // namespace korvane::services
