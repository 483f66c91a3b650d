/*
 * A mutex-guarded map from numeric ids to shared resources, with ids from a counter that starts at
 * 1; removal moves the reference out so it is released after the lock.
 */
#include "host/framework/resource_table.h"

namespace korvane::framework {

ResourceId ResourceTable::add(std::shared_ptr<Resource> resource) {
  std::lock_guard lock(mutex_);
  // Each add takes the next counter value: the first resource gets 1, the second 2.
  const ResourceId rid = next_++;
  resources_.emplace(rid, std::move(resource));
  return rid;
}

std::shared_ptr<Resource> ResourceTable::get_any(ResourceId rid) const {
  std::lock_guard lock(mutex_);
  const auto found = resources_.find(rid);
  return found == resources_.end() ? nullptr : found->second;
}

bool ResourceTable::close(ResourceId rid) {
  std::shared_ptr<Resource> dropped;  // released outside the lock: its destructor may call back
  // The lock is declared after `dropped`, so it is destroyed first and the resource's destructor
  // runs with the mutex free.
  std::lock_guard lock(mutex_);
  const auto found = resources_.find(rid);
  if (found == resources_.end()) return false;
  dropped = std::move(found->second);
  resources_.erase(found);
  return true;
}

void ResourceTable::clear() {
  // Same order as in close: the old map, swapped out, is destroyed after the lock is released.
  std::unordered_map<ResourceId, std::shared_ptr<Resource>> dropped;
  std::lock_guard lock(mutex_);
  dropped.swap(resources_);
}

}  // namespace korvane::framework
