/*
 * Owns one file descriptor and is move-only. The descriptor is closed on destruction or reset, -1
 * marks an empty holder, and release hands the number out without closing it.
 */
#pragma once
// One open file descriptor, closed with its holder unless released.

#include <unistd.h>

#include <utility>

namespace korvane::services::fs {

class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
  Descriptor(Descriptor&& other) noexcept : descriptor_(other.release()) {}
  // A self-move does nothing. Otherwise the descriptor already held is closed before taking over
  // the other's.
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      reset();
      descriptor_ = other.release();
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { reset(); }

  int get() const { return descriptor_; }
  int release() { return std::exchange(descriptor_, -1); }
  void reset() {
    if (descriptor_ >= 0) ::close(std::exchange(descriptor_, -1));
  }

 private:
  int descriptor_ = -1;
};

}  // namespace korvane::services::fs
