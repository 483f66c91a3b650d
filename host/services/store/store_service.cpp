/*
 * Answers the page's store operations. Each is registered by name with a member function that
 * reads the call's arguments and gives a JSON answer or an error text. load resolves the path
 * inside the data directory, clears abandoned temporaries, reads the file into a KeyValueStore and
 * hands it out as a resource id. That id is remembered per path, so a later load or get_store of
 * the same file gets the same id. The other operations find their store by the rid, and the
 * changing ones save at once when the store was loaded with auto-save.
 */
#include "host/services/store/store_service.h"

#include <limits>

#include "host/context/app_context.h"
#include "host/framework/services/base_directories.h"
#include "host/services/store/key_value_store.h"
#include "host/services/store/save_temporary.h"
#include "host/services/store/store_location.h"

namespace korvane::services {
namespace {

using Result = std::expected<nlohmann::json, std::string>;

// Lets the application's resource table hold a store and give out an rid for it; loaded() and
// store_of look it up again by that rid.
struct StoreResource final : framework::Resource {
  explicit StoreResource(std::unique_ptr<store::KeyValueStore> store) : store(std::move(store)) {}
  std::unique_ptr<store::KeyValueStore> store;
};

struct LoadOptions {
  nlohmann::json defaults;  // null: none
  bool auto_save = true;
};

// Null options give the defaults: no defaults object and auto-save on. {"autoSave": 500} keeps
// saving on, {"autoSave": -1} or a text is refused, and {"defaults": null} counts as absent.
std::expected<LoadOptions, std::string> read_load_options(const nlohmann::json& options) {
  LoadOptions read;
  if (options.is_null()) return read;
  if (!options.is_object()) return std::unexpected(std::string("options must be an object"));
  if (const auto it = options.find("defaults"); it != options.end() && !it->is_null()) {
    if (!it->is_object())
      return std::unexpected(std::string("option `defaults` must be an object"));
    read.defaults = *it;
  }
  if (const auto it = options.find("autoSave"); it != options.end() && !it->is_null()) {
    // A number (a delay some pages give) also switches saving on; it saves at once here.
    if (it->is_boolean()) {
      read.auto_save = it->get<bool>();
    } else if (it->is_number() && it->get<double>() >= 0) {
      read.auto_save = true;
    } else {
      return std::unexpected(std::string("option `autoSave` must be a boolean or a delay"));
    }
  }
  return read;
}

}  // namespace

// These are the names the page sends; "delete" is served by erase.
StoreService::StoreService() : OperationService("store") {
  add("load", &StoreService::load);
  add("get_store", &StoreService::get_store);
  add("get", &StoreService::get);
  add("set", &StoreService::set);
  add("has", &StoreService::has);
  add("delete", &StoreService::erase);
  add("clear", &StoreService::clear);
  add("reset", &StoreService::reset);
  add("keys", &StoreService::keys);
  add("values", &StoreService::values);
  add("entries", &StoreService::entries);
  add("length", &StoreService::length);
  add("save", &StoreService::save);
  add("reload", &StoreService::reload);
}

std::expected<void, std::string> StoreService::on_initialise(const nlohmann::json&) {
  // An unresolvable data directory fails the calls that need it, not the start of the program.
  data_directory_ = resolve_base_directory(
      BaseDirectory::app_data, process_directory_sources(app().context().config.identifier));
  return {};
}

// The name is stored twice: as the key perform looks up in bodies_, and in the handler's capture.
// The handler answers the call with perform's value or its error text.
void StoreService::add(std::string operation, Body body) {
  bodies_.emplace(operation, body);
  add_operation(operation, [this, operation](framework::Invocation& call) {
    answer(call, perform(operation, call));
  });
}

Result StoreService::perform(std::string_view operation, const framework::Invocation& call) {
  const auto it = bodies_.find(operation);
  if (it == bodies_.end()) return std::unexpected("no operation " + std::string(operation));
  return (this->*(it->second))(call);
}

std::expected<std::string, std::string> StoreService::file_path(const framework::Invocation& call,
                                                                std::string_view operation) const {
  // The path argument is read first, so a missing path is reported even when the data directory
  // did not resolve.
  auto path = arguments(operation, call).text("path");
  if (!path) return std::unexpected(path.error());
  if (!data_directory_) return std::unexpected(data_directory_.error());
  return store::store_file_path(*path, *data_directory_);
}

// loaded_ maps each normalised path to the rid its load gave out. An entry is only trusted while
// that rid still names a StoreResource for the same path.
std::optional<framework::ResourceId> StoreService::loaded(const std::string& file_path) const {
  std::lock_guard lock(loaded_mutex_);
  const auto it = loaded_.find(file_path);
  if (it == loaded_.end()) return std::nullopt;
  // The page may have closed the store; its rid then names nothing (or something else).
  const auto resource = app().resources().get<StoreResource>(it->second);
  if (!resource || resource->store->file_path() != file_path) return std::nullopt;
  return it->second;
}

namespace {

// The store the call's `rid` names.
std::expected<std::shared_ptr<StoreResource>, std::string> store_of(
    const framework::Application& app, const framework::Invocation& call,
    std::string_view operation) {
  auto rid = ServiceArguments(operation, call.args()).integer("rid");
  if (!rid) return std::unexpected(rid.error());
  // A negative or too large value cannot be a ResourceId; refusing it keeps the cast below from
  // wrapping to some other store.
  if (*rid < 0 || *rid > std::numeric_limits<framework::ResourceId>::max()) {
    return std::unexpected("no store with rid " + std::to_string(*rid));
  }
  auto resource = app.resources().get<StoreResource>(static_cast<framework::ResourceId>(*rid));
  if (!resource) return std::unexpected("no store with rid " + std::to_string(*rid));
  return resource;
}

// After a change: saved at once when the store saves by itself.
Result changed(store::KeyValueStore& store, nlohmann::json answer) {
  // A set on an auto-saving store writes the file before it answers. If the save fails, the call
  // answers the error, but the change has already been made in the store.
  if (store.auto_save()) {
    if (auto saved = store.save(); !saved) return std::unexpected(saved.error());
  }
  return answer;
}

std::expected<std::string, std::string> key_of(const framework::Invocation& call,
                                               std::string_view operation) {
  return ServiceArguments(operation, call.args()).text("key");
}

}  // namespace

Result StoreService::load(const framework::Invocation& call) {
  auto path = file_path(call, "load");
  if (!path) return std::unexpected(path.error());
  // One store per file: a second load shares the first one's entries.
  if (const auto rid = loaded(*path)) return *rid;
  auto options_value = arguments("load", call).optional_value("options");
  if (!options_value) return std::unexpected(options_value.error());
  auto options = read_load_options(*options_value);
  if (!options) return std::unexpected(options.error());

  // A save cut short by a kill leaves its temporary beside the file; opening the store clears
  // what no save is still writing. Housekeeping only: what stays does not fail the load.
  store::remove_abandoned_save_temporaries(*path);
  auto store = std::make_unique<store::KeyValueStore>(*path, options->defaults, options->auto_save);
  // A file that cannot be read fails the load, and the store is dropped before it ever gets an
  // rid.
  if (auto read = store->reload(); !read) return std::unexpected(read.error());
  const framework::ResourceId rid =
      app().resources().add(std::make_shared<StoreResource>(std::move(store)));
  // The path is recorded only after the read succeeded, so a failed load leaves no entry in
  // loaded_.
  std::lock_guard lock(loaded_mutex_);
  loaded_[*path] = rid;
  return rid;
}

Result StoreService::get_store(const framework::Invocation& call) {
  auto path = file_path(call, "get_store");
  if (!path) return std::unexpected(path.error());
  if (const auto rid = loaded(*path)) return *rid;
  // Null when no live store holds this file.
  return nullptr;
}

Result StoreService::get(const framework::Invocation& call) {
  auto resource = store_of(app(), call, "get");
  if (!resource) return std::unexpected(resource.error());
  auto key = key_of(call, "get");
  if (!key) return std::unexpected(key.error());
  // [value, true], or [null, false] for a key the store does not hold (a stored null differs).
  auto value = (*resource)->store->get(*key);
  if (!value) return nlohmann::json::array({nullptr, false});
  return nlohmann::json::array({std::move(*value), true});
}

Result StoreService::set(const framework::Invocation& call) {
  auto resource = store_of(app(), call, "set");
  if (!resource) return std::unexpected(resource.error());
  const auto args = arguments("set", call);
  auto key = args.text("key");
  if (!key) return std::unexpected(key.error());
  // A value of null is stored as null.
  auto value = args.optional_value("value");
  if (!value) return std::unexpected(value.error());
  (*resource)->store->set(*key, std::move(*value));
  return changed(*(*resource)->store, nullptr);
}

Result StoreService::has(const framework::Invocation& call) {
  auto resource = store_of(app(), call, "has");
  if (!resource) return std::unexpected(resource.error());
  auto key = key_of(call, "has");
  if (!key) return std::unexpected(key.error());
  return (*resource)->store->has(*key);
}

Result StoreService::erase(const framework::Invocation& call) {
  auto resource = store_of(app(), call, "delete");
  if (!resource) return std::unexpected(resource.error());
  auto key = key_of(call, "delete");
  if (!key) return std::unexpected(key.error());
  const bool removed = (*resource)->store->erase(*key);
  // Deleting a key the store does not hold answers false and saves nothing.
  if (!removed) return false;
  return changed(*(*resource)->store, true);
}

Result StoreService::clear(const framework::Invocation& call) {
  auto resource = store_of(app(), call, "clear");
  if (!resource) return std::unexpected(resource.error());
  (*resource)->store->clear();
  return changed(*(*resource)->store, nullptr);
}

Result StoreService::reset(const framework::Invocation& call) {
  auto resource = store_of(app(), call, "reset");
  if (!resource) return std::unexpected(resource.error());
  (*resource)->store->reset();
  return changed(*(*resource)->store, nullptr);
}

Result StoreService::keys(const framework::Invocation& call) {
  auto resource = store_of(app(), call, "keys");
  if (!resource) return std::unexpected(resource.error());
  return (*resource)->store->keys();
}

Result StoreService::values(const framework::Invocation& call) {
  auto resource = store_of(app(), call, "values");
  if (!resource) return std::unexpected(resource.error());
  return (*resource)->store->values();
}

Result StoreService::entries(const framework::Invocation& call) {
  auto resource = store_of(app(), call, "entries");
  if (!resource) return std::unexpected(resource.error());
  return (*resource)->store->entries();
}

Result StoreService::length(const framework::Invocation& call) {
  auto resource = store_of(app(), call, "length");
  if (!resource) return std::unexpected(resource.error());
  return (*resource)->store->length();
}

Result StoreService::save(const framework::Invocation& call) {
  auto resource = store_of(app(), call, "save");
  if (!resource) return std::unexpected(resource.error());
  if (auto saved = (*resource)->store->save(); !saved) return std::unexpected(saved.error());
  return nullptr;
}

Result StoreService::reload(const framework::Invocation& call) {
  auto resource = store_of(app(), call, "reload");
  if (!resource) return std::unexpected(resource.error());
  auto options = arguments("reload", call).optional_value("options");
  if (!options) return std::unexpected(options.error());
  bool ignore_defaults = false;
  if (options->is_object()) {
    const auto it = options->find("ignoreDefaults");
    // An ignoreDefaults that is not a boolean is passed over, not refused as load's option errors
    // are.
    if (it != options->end() && it->is_boolean()) ignore_defaults = it->get<bool>();
  }
  if (auto read = (*resource)->store->reload(ignore_defaults); !read) {
    return std::unexpected(read.error());
  }
  return nullptr;
}

std::unique_ptr<framework::Service> StoreServiceBuilder::build() const {
  return std::make_unique<StoreService>();
}

}  // namespace korvane::services
