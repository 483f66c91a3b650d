/*
 * Pairs the service name with the operation names clipboard-manager answers. These are the same
 * six names that ClipboardService registers.
 */
#include "host/services/clipboard/clipboard_manifest.h"

#include <array>

namespace korvane::services {
namespace {

constexpr std::array<std::string_view, 6> kClipboardOperations{
    "clear", "read_image", "read_text", "write_html", "write_image", "write_text",
};

}  // namespace

context::ServiceOperations clipboard_operations() {
  return {"clipboard-manager", kClipboardOperations};
}

}  // namespace korvane::services
