/*
 * Reads a page-supplied channel argument and binds the parsed id to the calling web view's page
 * link.
 */
#include "host/framework/invocation.h"

#include <charconv>

namespace korvane::framework {

std::optional<Channel> Invocation::channel(std::string_view key) const {
  const nlohmann::json* arguments = args();
  // Byte payloads and calls without a web view give no channel, as there is no page to deliver to.
  if (!arguments || !arguments->is_object() || !webview) return std::nullopt;
  const auto found = arguments->find(key);
  if (found == arguments->end() || !found->is_string()) return std::nullopt;
  constexpr std::string_view prefix = "__CHANNEL__:";
  const auto& text = found->get_ref<const std::string&>();
  if (!std::string_view(text).starts_with(prefix)) return std::nullopt;
  std::uint32_t id = 0;
  const char* first = text.data() + prefix.size();
  const char* last = text.data() + text.size();
  const auto [end, error] = std::from_chars(first, last, id);
  // "__CHANNEL__:" alone, "__CHANNEL__:7x" and ids above 4294967295 all give no channel.
  if (error != std::errc{} || end != last || first == last) return std::nullopt;
  return Channel(id, webview->page());
}

}  // namespace korvane::framework
