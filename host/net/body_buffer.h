// The memory a response body is received into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace korvane::net {

// Appends `bytes` to `body`. Room is made ahead (at least doubling), and fresh room of a large
// body is memory the kernel may back with huge pages: a body of a hundred megabytes then takes
// a few dozen page faults instead of tens of thousands. Untouched room stays unbacked.
void append_body(std::vector<std::uint8_t>& body, std::span<const std::uint8_t> bytes);

// Room for `size` bytes in all (an announced length), on the same terms.
void reserve_body(std::vector<std::uint8_t>& body, std::size_t size);

}  // namespace korvane::net
