#pragma once
// Owning holder of one GVariant reference. The constructors of GVariant (g_variant_new_*,
// g_variant_dict_end, g_variant_builder_end) return floating references, which a function that
// does not take ownership leaves floating, so the value is never freed; taking every new value
// into one of these sinks it, and the holder's end releases it.

#include <glib.h>

#include <utility>

namespace korvane::system {

class GVariantRef {
 public:
  GVariantRef() = default;
  // Takes over the caller's reference, floating or not.
  static GVariantRef take(GVariant* value) {
    GVariantRef ref;
    ref.value_ = value ? g_variant_take_ref(value) : nullptr;
    return ref;
  }
  GVariantRef(GVariantRef&& other) noexcept : value_(std::exchange(other.value_, nullptr)) {}
  GVariantRef& operator=(GVariantRef&& other) noexcept {
    if (this != &other) {
      reset();
      value_ = std::exchange(other.value_, nullptr);
    }
    return *this;
  }
  GVariantRef(const GVariantRef&) = delete;
  GVariantRef& operator=(const GVariantRef&) = delete;
  ~GVariantRef() { reset(); }

  void reset() {
    if (value_) g_variant_unref(std::exchange(value_, nullptr));
  }
  GVariant* get() const { return value_; }
  explicit operator bool() const { return value_ != nullptr; }

 private:
  GVariant* value_ = nullptr;
};

}  // namespace korvane::system
