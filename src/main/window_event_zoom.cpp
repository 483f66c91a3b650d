/*
 * Turns one window event into a page zoom by visiting the event variant. Each alternative type is
 * picked at compile time, and each of the two zoom-changing kinds queries only the value its event
 * does not carry.
 */
#include "src/main/window_event_zoom.h"

#include <type_traits>

#include "src/main/zoom_rule.h"

namespace korvane::app {

std::optional<double> zoom_after_event(const framework::WindowEvent& event,
                                       const ScaleFactorQuery& scale_factor,
                                       const InnerSizeQuery& inner_size) {
  return std::visit(
      [&](const auto& happened) -> std::optional<double> {
        using Event = std::decay_t<decltype(happened)>;
        if constexpr (std::is_same_v<Event, framework::window_event::Resized>) {
          const auto factor = scale_factor();
          // A failed scale query counts as 1.0, which is not above 1.0, so such a resize yields
          // 0.9, like the failed width query below.
          return zoom_for_window(happened.inner_size.width, factor ? *factor : 1.0);
        } else if constexpr (std::is_same_v<Event, framework::window_event::ScaleFactorChanged>) {
          const auto size = inner_size();
          if (!size) return 0.9;
          return zoom_for_window(size->width, happened.scale_factor);
        } else {
          return std::nullopt;
        }
      },
      event);
}

}  // namespace korvane::app
