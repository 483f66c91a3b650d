/*
 * Tests zoom_after_event with its queries stubbed by lambdas: fixed answers, answers that fail,
 * and queries that report a test failure when called, which prove that an event did not need them.
 */
#include "src/main/window_event_zoom.h"

#include <gtest/gtest.h>

namespace korvane::app {
namespace {

namespace event = framework::window_event;

ScaleFactorQuery scale_answers(double factor) {
  return [factor]() -> std::expected<double, std::string> { return factor; };
}
InnerSizeQuery size_answers(std::uint32_t width) {
  return [width]() -> std::expected<framework::PhysicalSize, std::string> {
    return framework::PhysicalSize{width, 600};
  };
}
const ScaleFactorQuery kScaleFails = []() -> std::expected<double, std::string> {
  return std::unexpected("window is gone");
};
const InnerSizeQuery kSizeFails = []() -> std::expected<framework::PhysicalSize, std::string> {
  return std::unexpected("window is gone");
};
// For events that must not query anything.
const ScaleFactorQuery kScaleNotAsked = []() -> std::expected<double, std::string> {
  // ADD_FAILURE does not stop the test, so a value is still returned for the code under test to
  // use.
  ADD_FAILURE() << "scale queried";
  return 2.0;
};
const InnerSizeQuery kSizeNotAsked = []() -> std::expected<framework::PhysicalSize, std::string> {
  ADD_FAILURE() << "size queried";
  return framework::PhysicalSize{4000, 3000};
};

// At scale 2, width 1920 gives 1.0 and 1919 gives 0.9; at scale 1 even 2000 gives 0.9, and a
// failed scale query also gives 0.9. The size query must stay unused, because the event carries
// the width.
TEST(ZoomAfterEvent, ResizeUsesTheEventWidthAndTheQueriedScale) {
  EXPECT_EQ(zoom_after_event(event::Resized{{1600, 1200}}, scale_answers(2.0), kSizeNotAsked), 0.9);
  EXPECT_EQ(zoom_after_event(event::Resized{{1920, 1200}}, scale_answers(2.0), kSizeNotAsked), 1.0);
  EXPECT_EQ(zoom_after_event(event::Resized{{1919, 1200}}, scale_answers(2.0), kSizeNotAsked), 0.9);
  EXPECT_EQ(zoom_after_event(event::Resized{{2000, 1200}}, scale_answers(1.0), kSizeNotAsked), 0.9);
  EXPECT_EQ(zoom_after_event(event::Resized{{2560, 1200}}, kScaleFails, kSizeNotAsked), 0.9);
}

// The carried widths of 800 and 4000 are ignored in favor of the queried 1920 and 1600, and a
// failed size query yields 0.9.
TEST(ZoomAfterEvent, ScaleChangeUsesTheQueriedWidthNotTheCarriedOne) {
  const event::ScaleFactorChanged to_2x{2.0, {800, 600}};
  EXPECT_EQ(zoom_after_event(to_2x, kScaleNotAsked, size_answers(1920)), 1.0);
  EXPECT_EQ(zoom_after_event(event::ScaleFactorChanged{2.0, {4000, 3000}}, kScaleNotAsked,
                             size_answers(1600)),
            0.9);
  EXPECT_EQ(zoom_after_event(to_2x, kScaleNotAsked, kSizeFails), 0.9);
}

// nullopt means the zoom is left unchanged, and neither query may be called for these events.
TEST(ZoomAfterEvent, OtherEventsLeaveTheZoomAlone) {
  const framework::WindowEvent others[] = {
      event::Moved{{10, 10}},
      event::CloseRequested{},
      event::Destroyed{},
      event::Focused{true},
      event::DragDrop{event::DragDrop::Step::drop},
      event::ThemeChanged{true},
  };
  for (const auto& other : others) {
    EXPECT_EQ(zoom_after_event(other, kScaleNotAsked, kSizeNotAsked), std::nullopt);
  }
}

}  // namespace
}  // namespace korvane::app
