/*
 * Picks the content type for an embedded file. The lowercased extension of the path's last segment
 * is looked up in a fixed table, and the leading bytes are sniffed only when that fails. Sniffing
 * checks binary signatures first, then UTF-8 validity, then the start of markup, and falls back to
 * plain text.
 */
#include "host/framework/content_type.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace korvane::framework {
namespace {

// Keys are lowercase because the lookup lowercases the extension first; the scan is linear, and
// several extensions share a type.
constexpr std::array<std::pair<std::string_view, std::string_view>, 34> kByExtension{{
    {"html", "text/html"},
    {"htm", "text/html"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"cjs", "text/javascript"},
    {"css", "text/css"},
    {"json", "application/json"},
    {"map", "application/json"},
    {"webmanifest", "application/manifest+json"},
    {"txt", "text/plain"},
    {"md", "text/markdown"},
    {"csv", "text/csv"},
    {"xml", "application/xml"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"avif", "image/avif"},
    {"ico", "image/vnd.microsoft.icon"},
    {"bmp", "image/bmp"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"ttf", "font/ttf"},
    {"otf", "font/otf"},
    {"wasm", "application/wasm"},
    {"pdf", "application/pdf"},
    {"mp3", "audio/mpeg"},
    {"wav", "audio/wav"},
    {"ogg", "audio/ogg"},
    {"mp4", "video/mp4"},
    {"webm", "video/webm"},
    {"zip", "application/zip"},
}};

// Each literal char is cast to a byte before comparing, since bytes like 0x89 are negative when
// char is signed.
bool starts_with(std::span<const std::uint8_t> bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), bytes.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

bool valid_utf8(std::span<const std::uint8_t> bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::uint8_t lead = bytes[i];
    std::size_t extra = 0;
    std::uint32_t min = 0;
    std::uint32_t code = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1, min = 0x80, code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, min = 0x800, code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, min = 0x10000, code = lead & 0x07;
    } else {
      return false;
    }
    // All continuation bytes must lie inside the span: a two-byte lead as the last byte has i + 1
    // == size and fails.
    if (i + extra >= bytes.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      if ((bytes[i + k] & 0xC0) != 0x80) return false;
      code = (code << 6) | (bytes[i + k] & 0x3F);
    }
    // Rejects overlong forms (C0 80 decodes to 0, below 0x80), values past U+10FFFF and UTF-16
    // surrogates.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

std::string sniff(std::span<const std::uint8_t> bytes) {
  if (starts_with(bytes, "\x89PNG\r\n\x1a\n")) return "image/png";
  if (starts_with(bytes, "\xff\xd8\xff")) return "image/jpeg";
  if (starts_with(bytes, "GIF87a") || starts_with(bytes, "GIF89a")) return "image/gif";
  // The size check comes first because subspan(8) of a shorter span is out of range; RIFF holds
  // the form name at offset 8.
  if (bytes.size() >= 12 && starts_with(bytes, "RIFF") && starts_with(bytes.subspan(8), "WEBP")) {
    return "image/webp";
  }
  if (starts_with(bytes, "%PDF-")) return "application/pdf";
  // The explicit length keeps the leading NUL byte, where a view built from the plain literal
  // would stop.
  if (starts_with(bytes, std::string_view("\0asm", 4))) return "application/wasm";
  if (starts_with(bytes, "wOFF")) return "font/woff";
  if (starts_with(bytes, "wOF2")) return "font/woff2";
  // This runs after the binary signatures, which are not UTF-8; empty input passes and ends as
  // text/plain.
  if (!valid_utf8(bytes)) return "application/octet-stream";
  // Markup: skip leading blanks and a byte-order mark, then look for an HTML start.
  std::size_t start = starts_with(bytes, "\xef\xbb\xbf") ? 3 : 0;
  while (start < bytes.size() && std::isspace(bytes[start])) ++start;
  std::string head;
  // Fifteen lowercased bytes cover the longest tag checked, "<!doctype html" at fourteen.
  for (std::size_t i = start; i < bytes.size() && head.size() < 15; ++i) {
    head.push_back(static_cast<char>(std::tolower(bytes[i])));
  }
  if (head.starts_with("<!doctype html") || head.starts_with("<html")) return "text/html";
  if (head.starts_with("<svg")) return "image/svg+xml";
  if (head.starts_with("<?xml")) return "application/xml";
  return "text/plain";
}

}  // namespace

std::string content_type_for(std::string_view path, std::span<const std::uint8_t> bytes) {
  const auto slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  // A name ending in a dot, or with no dot, has no extension; "dir.v2/file" has none either, as
  // only the last segment counts.
  if (dot != std::string_view::npos && dot + 1 < name.size()) {
    std::string extension(name.substr(dot + 1));
    std::ranges::transform(extension, extension.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& [known, type] : kByExtension) {
      if (known == extension) return std::string(type);
    }
  }
  // An unknown extension such as ".dat" also falls through to sniffing.
  return sniff(bytes);
}

}  // namespace korvane::framework
