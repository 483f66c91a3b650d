#pragma once
// Objects the host shares with the page by number (`rid`): open files, images, menus. Any
// thread. Closing drops the table's reference; holders of a shared_ptr keep theirs.

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace korvane::framework {

class Resource {
 public:
  virtual ~Resource() = default;
};

using ResourceId = std::uint32_t;

class ResourceTable {
 public:
  ResourceId add(std::shared_ptr<Resource> resource);

  // The resource under `rid` if it exists and is a T.
  template <class T>
  std::shared_ptr<T> get(ResourceId rid) const {
    return std::dynamic_pointer_cast<T>(get_any(rid));
  }
  std::shared_ptr<Resource> get_any(ResourceId rid) const;

  // False when no resource has that id.
  bool close(ResourceId rid);
  // Drops every resource (on exit).
  void clear();

 private:
  mutable std::mutex mutex_;
  ResourceId next_ = 1;
  std::unordered_map<ResourceId, std::shared_ptr<Resource>> resources_;
};

}  // namespace korvane::framework
