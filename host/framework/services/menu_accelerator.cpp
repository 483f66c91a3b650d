/*
 * Turns a page accelerator text into GTK accelerator syntax. The text is split at its last "+"
 * into a modifier part and one key, each modifier is mapped case-insensitively to a bracketed GTK
 * modifier, and the key to a GTK key name. Both tables hold only lowercase names, so every lookup
 * goes through lower first, and gtk_modifier's empty result doubles as "not a modifier".
 */
#include "host/framework/services/menu_accelerator.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace korvane::services {
namespace {

// Byte-wise ASCII lowercasing; taking each byte as unsigned char keeps std::tolower defined for
// bytes above 127.
std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Expects an already lowercased name; the four spellings of CmdOrCtrl, plus ctrl and control, all
// give "<Control>".
std::string_view gtk_modifier(const std::string& name) {
  static constexpr std::pair<std::string_view, std::string_view> kModifiers[] = {
      {"cmdorctrl", "<Control>"},
      {"commandorcontrol", "<Control>"},
      {"cmdorcontrol", "<Control>"},
      {"commandorctrl", "<Control>"},
      {"ctrl", "<Control>"},
      {"control", "<Control>"},
      {"shift", "<Shift>"},
      {"alt", "<Alt>"},
      {"option", "<Alt>"},
      {"super", "<Super>"},
      {"cmd", "<Super>"},
      {"command", "<Super>"},
      {"meta", "<Super>"},
  };
  for (const auto& [key, value] : kModifiers) {
    if (key == name) return value;
  }
  return {};
}

// Names outside the table come back lowercased, so "K" gives "k" and "Space" gives "space".
std::string gtk_key(std::string_view key) {
  static constexpr std::pair<std::string_view, std::string_view> kKeys[] = {
      {"plus", "plus"},     {"+", "plus"},         {"space", "space"},
      {"tab", "Tab"},       {"enter", "Return"},   {"return", "Return"},
      {"escape", "Escape"}, {"esc", "Escape"},     {"backspace", "BackSpace"},
      {"delete", "Delete"}, {"insert", "Insert"},  {"home", "Home"},
      {"end", "End"},       {"pageup", "Page_Up"}, {"pagedown", "Page_Down"},
      {"up", "Up"},         {"down", "Down"},      {"left", "Left"},
      {"right", "Right"},   {",", "comma"},        {".", "period"},
      {"-", "minus"},       {"=", "equal"},        {"/", "slash"},
      {";", "semicolon"},
  };
  const std::string name = lower(key);
  for (const auto& [page_name, gtk_name] : kKeys) {
    if (page_name == name) return std::string(gtk_name);
  }
  // Function keys: "f12" becomes "F12"; a lone "f" fails the length check and stays "f".
  if (name.size() > 1 && name.front() == 'f' &&
      std::all_of(name.begin() + 1, name.end(), [](unsigned char c) { return std::isdigit(c); })) {
    return "F" + name.substr(1);
  }
  return name;
}

}  // namespace

// Example: "CmdOrCtrl+Shift+K" splits at the last "+" into key "K" and modifiers
// "CmdOrCtrl+Shift", which map to "<Control>" and "<Shift>", giving "<Control><Shift>k".
std::expected<std::string, std::string> gtk_accelerator_from_text(std::string_view text) {
  const auto refused = [text] {
    return std::unexpected("invalid accelerator " + std::string(text));
  };
  // The key is what follows the last "+", or "+" itself when the text ends in "++" (or is "+").
  std::string_view key;
  std::string_view modifiers;
  bool has_modifiers = false;
  // A bare "+" is a key with no modifiers and gives "plus".
  if (text == "+") {
    key = "+";
  } else if (text.ends_with("++")) {
    key = "+";
    modifiers = text.substr(0, text.size() - 2);
    has_modifiers = true;
  } else if (const std::size_t plus = text.rfind('+'); plus != std::string_view::npos) {
    key = text.substr(plus + 1);
    modifiers = text.substr(0, plus);
    has_modifiers = true;
  } else {
    key = text;
  }
  // Refuses "Ctrl+" (empty key) and "Ctrl+Shift" (the key is itself a modifier).
  if (key.empty() || !gtk_modifier(lower(key)).empty()) return refused();
  std::string result;
  if (has_modifiers) {
    std::size_t start = 0;
    while (true) {
      // Each "+"-separated name must be a known modifier; an empty name, as in "+K" or "Ctrl++K",
      // is refused.
      const std::size_t plus = modifiers.find('+', start);
      const std::string_view name = modifiers.substr(
          start, plus == std::string_view::npos ? std::string_view::npos : plus - start);
      const std::string_view modifier = gtk_modifier(lower(name));
      if (modifier.empty()) return refused();
      result += modifier;
      if (plus == std::string_view::npos) break;
      start = plus + 1;
    }
  }
  // Without modifiers only the key is converted, so "F5" gives "F5".
  return result + gtk_key(key);
}

}  // namespace korvane::services
