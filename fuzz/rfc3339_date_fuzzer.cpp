// The manifest's release date is RFC 3339 date-time text. What is accepted must be exactly the
// grammar's texts with real calendar dates (checked against std::chrono's calendar), written
// again only with the upper-case "T" and "Z".
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/services/updater/update_manifest.h"

namespace {

// The input is printed with an explicit length because the fuzzer's bytes are not NUL-terminated.
[[noreturn]] void fail(const char* property, std::string_view input) {
  std::fprintf(stderr, "property broken: %s\ninput: %.*s\n", property,
               static_cast<int>(input.size()), input.data());
  std::abort();
}

// Reads exactly count decimal digits from at; it fails if the text is too short or any of them is
// not a digit, and value may then hold a partial number. For example, "2024-" at 0 with count 4
// gives 2024.
bool digits_at(std::string_view text, std::size_t at, std::size_t count, int& value) {
  if (at + count > text.size()) return false;
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

// date-time = full-date ("T" / "t" / " ") full-time, time-offset = "Z" / "z" / ("+" / "-")
// HH ":" MM, an optional fraction of one or more digits after the seconds.
bool is_date_time(std::string_view text) {
  int year, month, day, hour, minute, second;
  // Twenty characters is the shortest date-time: 19 for the date and time plus a one-letter "Z".
  // Because of that bound, the checks at positions 4, 7, 10, 13, 16 and 19 below stay in range.
  if (text.size() < 20 || !digits_at(text, 0, 4, year) || text[4] != '-' ||
      !digits_at(text, 5, 2, month) || text[7] != '-' || !digits_at(text, 8, 2, day)) {
    return false;
  }
  const std::chrono::year_month_day date{std::chrono::year(year),
                                         std::chrono::month(static_cast<unsigned>(month)),
                                         std::chrono::day(static_cast<unsigned>(day))};
  // The calendar check rejects month 00 or 13, day 00, and "2023-02-29" while accepting
  // "2024-02-29".
  if (!date.ok()) return false;
  if (text[10] != 'T' && text[10] != 't' && text[10] != ' ') return false;
  if (!digits_at(text, 11, 2, hour) || text[13] != ':' || !digits_at(text, 14, 2, minute) ||
      text[16] != ':' || !digits_at(text, 17, 2, second)) {
    return false;
  }
  // A second of 60 is allowed on any date, for a leap second.
  if (hour > 23 || minute > 59 || second > 60) return false;
  std::size_t at = 19;
  if (text[at] == '.') {
    const std::size_t start = ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    // A "." with no digit after it, as in "12:00:00.Z", is refused.
    if (at == start) return false;
  }
  const std::string_view offset = text.substr(at);
  if (offset == "Z" || offset == "z") return true;
  int offset_hour, offset_minute;
  // A numeric offset must be exactly six characters, as in "+05:30"; anything after it makes the
  // text fail.
  return offset.size() == 6 && (offset[0] == '+' || offset[0] == '-') &&
         digits_at(offset, 1, 2, offset_hour) && offset[3] == ':' &&
         digits_at(offset, 4, 2, offset_minute) && offset_hour <= 23 && offset_minute <= 59;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto normal = korvane::updater::normalise_rfc3339(input);
  if (normal.has_value() != is_date_time(input)) fail("exactly the date-times are accepted", input);
  if (!normal) return 0;
  if (normal->size() != input.size()) fail("the normal form has the input's length", input);
  for (std::size_t i = 0; i < input.size(); ++i) {
    // Only position 10 and a final lower-case "z" may change: "2024-01-02 03:04:05z" must come
    // back as "2024-01-02T03:04:05Z".
    const char want = i == 10 ? 'T' : i + 1 == input.size() && input[i] == 'z' ? 'Z' : input[i];
    if ((*normal)[i] != want) fail("only the separator and zone letters change", input);
  }
  // Normalising a second time must change nothing.
  const auto again = korvane::updater::normalise_rfc3339(*normal);
  if (!again || *again != *normal) fail("the normal form is its own normal form", input);
  return 0;
}
