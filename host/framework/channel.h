#pragma once
// A channel carries a stream of messages from the host to one page callback (progress events,
// for one). The page passes `new Channel()` as an argument value, which arrives as the text
// "__CHANNEL__:<id>" (see Invocation::channel). Sends may come from any thread; they reach the
// page in send order. A channel whose page has gone (closed or reloaded) drops its sends.

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

namespace korvane::framework {

namespace detail {
struct PageLink;
}

class Channel {
 public:
  Channel(std::uint32_t id, std::shared_ptr<detail::PageLink> page);

  std::uint32_t id() const { return id_; }

  void send(const nlohmann::json& message) const;
  // The page's handler receives an ArrayBuffer of these bytes.
  void send_bytes(std::vector<std::uint8_t> bytes) const;

 private:
  std::uint32_t id_;
  std::shared_ptr<detail::PageLink> page_;
};

}  // namespace korvane::framework
