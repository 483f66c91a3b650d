#include "host/net/body_buffer.h"

#include <sys/mman.h>

#include <algorithm>

namespace korvane::net {
namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
// Below this a body is small enough that its page faults do not matter.
constexpr std::size_t kLargeBody = std::size_t{8} << 20;

// The advice covers only whole huge pages inside the untouched room, so it never reaches memory
// outside the buffer. It is advice: where the kernel takes none, the room works as before.
void advise_huge_pages(std::vector<std::uint8_t>& body) {
  if (body.capacity() < kLargeBody) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(body.data() + body.size());
  const auto end = reinterpret_cast<std::uintptr_t>(body.data() + body.capacity());
  const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = end & ~(kHugePage - 1);
  if (first < last) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace

void reserve_body(std::vector<std::uint8_t>& body, std::size_t size) {
  if (size <= body.capacity()) return;
  body.reserve(size);
  advise_huge_pages(body);
}

void append_body(std::vector<std::uint8_t>& body, std::span<const std::uint8_t> bytes) {
  if (bytes.size() > body.capacity() - body.size()) {
    reserve_body(body, std::max(body.size() + bytes.size(), body.capacity() * 2));
  }
  body.insert(body.end(), bytes.begin(), bytes.end());
}

}  // namespace korvane::net
