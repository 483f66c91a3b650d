/*
 * Plain value types, each with in-class defaults and a defaulted memberwise equality;
 * WindowSettings nests the small structs above, and the enums give the fixed choices some keys
 * allow.
 */
#pragma once
// The settings of one window, under their configuration keys. A default-constructed value holds
// the default of every key (what a window gets when its settings leave the key out).

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace korvane::context {

// What a window loads: a path inside the embedded front end, an external URL, or a URL of a
// custom scheme.
struct WindowUrl {
  // Kind decides how value is read, so the same text under another kind names a different target.
  enum class Kind { app_path, external, custom_scheme };
  // The default, app_path with "index.html", is what a window loads when its settings give no url.
  Kind kind = Kind::app_path;
  std::string value = "index.html";

  bool operator==(const WindowUrl&) const = default;
};

// Both sides default to zero, so a default-constructed margin adds nothing in either direction.
struct PreventOverflowMargin {
  std::int32_t width = 0;
  std::int32_t height = 0;

  bool operator==(const PreventOverflowMargin&) const = default;
};

struct WindowPosition {
  double x = 0;
  double y = 0;

  bool operator==(const WindowPosition&) const = default;
};

// Each channel is limited to 0–255 by its type; the default is all zero, alpha included.
struct RgbaColor {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t alpha = 0;

  bool operator==(const RgbaColor&) const = default;
};

// The list may be empty; the other three are each optional, and two values compare equal only when
// each is absent in both or equal in both.
struct WindowEffects {
  std::vector<std::string> effects;
  std::optional<std::string> state;
  std::optional<double> radius;
  std::optional<RgbaColor> color;

  bool operator==(const WindowEffects&) const = default;
};

enum class WindowTheme { light, dark };
enum class TitleBarStyle { visible, transparent, overlay };
enum class BackgroundThrottling { disabled, suspend, throttle };
enum class ScrollBarStyle { standard, fluent_overlay };  // "default", "fluentOverlay"

// An empty optional member means the key gave no value and this struct fixes none; every other
// member holds the default the settings leave in place.
struct WindowSettings {
  std::string label = "main";
  bool create = true;
  WindowUrl url;
  std::optional<std::string> userAgent;
  bool dragDropEnabled = true;
  bool center = false;
  std::optional<double> x;
  std::optional<double> y;
  double width = 800;
  double height = 600;
  std::optional<double> minWidth;
  std::optional<double> minHeight;
  std::optional<double> maxWidth;
  std::optional<double> maxHeight;
  // Three states: absent, a plain bool, or a margin given by width and height.
  std::optional<std::variant<bool, PreventOverflowMargin>> preventOverflow;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  std::string title = "Untitled";
  bool fullscreen = false;
  bool focus = true;
  bool focusable = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool alwaysOnBottom = false;
  bool alwaysOnTop = false;
  bool visibleOnAllWorkspaces = false;
  bool contentProtected = false;
  bool skipTaskbar = false;
  std::optional<std::string> windowClassname;
  std::optional<WindowTheme> theme;
  TitleBarStyle titleBarStyle = TitleBarStyle::visible;
  std::optional<WindowPosition> trafficLightPosition;
  bool hiddenTitle = false;
  bool acceptFirstMouse = false;
  std::optional<std::string> tabbingIdentifier;
  std::optional<std::string> additionalBrowserArgs;
  bool shadow = true;
  std::optional<WindowEffects> windowEffects;
  bool incognito = false;
  std::optional<std::string> parent;
  std::optional<std::string> proxyUrl;
  bool zoomHotkeysEnabled = false;
  bool browserExtensionsEnabled = false;
  bool useHttpsScheme = false;
  // Unlike the plain bool members, this one keeps an unset value apart from an explicit false.
  std::optional<bool> devtools;
  std::optional<RgbaColor> backgroundColor;
  std::optional<BackgroundThrottling> backgroundThrottling;
  bool javascriptDisabled = false;
  bool allowLinkPreview = true;
  bool disableInputAccessoryView = false;
  std::optional<std::filesystem::path> dataDirectory;
  // Exactly 16 bytes when present; a value of any other length cannot be stored here.
  std::optional<std::array<std::uint8_t, 16>> dataStoreIdentifier;
  ScrollBarStyle scrollBarStyle = ScrollBarStyle::standard;
  std::optional<std::string> activityName;
  std::optional<std::string> createdByActivityName;
  std::optional<std::string> requestedBySceneIdentifier;
  bool generalAutofillEnabled = true;

  // Compares every member in declaration order, including nested optionals and the variant, so two
  // settings differ when any single key does.
  bool operator==(const WindowSettings&) const = default;
};

}  // namespace korvane::context
