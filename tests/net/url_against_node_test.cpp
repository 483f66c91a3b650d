// The URL parser next to another implementation of the same standard: node's URL class parses a
// generated table of hosts, and ours must give the same serialisation or the same refusal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/net/url.h"
#include "tests/net/loopback_peers.h"

namespace korvane::net {
namespace {

std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Labels that probe one rule each; every one is tried alone, among other labels and before
// a trailing dot.
std::vector<std::string> host_labels() {
  // clang-format off
  std::vector<std::string> labels = {
      // ASCII letters, case and hyphens anywhere.
      "example", "EXAMPLE", "a", "a-b", "-a", "a-", "-", "ab--c", "a--", "--a",
      // Labels in ASCII-compatible form: valid, invalid, upper case, empty after the prefix.
      "xn--53h", "XN--53H", "xn--bcher-kva", "Xn--Bcher-Kva", "xn--ls8h", "xn--zca", "xn--",
      "xn--a", "xn---", "xn--ab-", "xn--xn--a-ecp", "xn--ss-", "xn--nxasmq6b", "xn--mgba3a4f16a",
      "xn--4gbrim", "xn--\u00fc", "xn--bcher-kva-", "xn--a.xn--", "xn--u-ccb", "xn--zz",
      // Non-ASCII letters, mappings, deviations, symbols.
      "\u00fc", "\u00dc", "b\u00fccher", "B\u00dcCHER", "\u2615", "\U0001F4A9", "fa\u00df",
      "\u03c2", "\u03a3", "\u0130", "\ufb00", "\uff25\uff38", "\u24d0", "\u01c5", "\u2160",
      "\u00bd", "\u2122", "\u0410\u0411", "\u4e2d\u6587", "\ud55c\uad6d", "\u0e44\u0e17\u0e22",
      // Hyphens next to non-ASCII letters.
      "-\u00fc", "\u00fc-", "\u00fc--x", "\u00fc-\u00fc", "-\u2615-",
      // Characters UTS #46 removes, and one it removes into nothing.
      "a\u00adb", "\u00ad", "a\u200bb", "a\u2060b", "a\ufeffb", "a\u034fb", "a\u180bb",
      // Refused code points and a leading combining mark.
      "\u0301a", "a\ufffd", "a\u2028b", "a\u0080b", "a\ue000b", "a\u2ff0b", "a\u0378b", "\u00a0",
      "a\u3000b", "a\u2024b",
      // Dots other than U+002E that separate labels.
      "a\u3002b", "a\uff0eb", "a\uff61b", "\u3002",
      // Right-to-left labels: valid, mixed with left-to-right, digits at either end.
      "\u05d0\u05d1", "a\u05d0", "\u05d0a", "\u05d01", "1\u05d0", "\u05d0\u05b0", "\u0627\u0628",
      "\u0627\u0661\u0031", "\u0627\u0661", "\u0627\u0031", "\u05d0-\u05d1",
      // Joiners: after a virama, between joining letters, and where neither holds.
      "a\u200db", "\u0915\u094d\u200d\u0937", "a\u200cb", "\u0915\u094d\u200c\u0937",
      "\u0628\u200c\u0628", "\u200d", "\u200c", "\u0628\u200c",
      // Percent-encoded bytes, the NUL among them.
      "%00", "a%00b", "trusted.example%00\u00fc.evil", "%00\u00fc", "\u00fc%00", "%41", "%c3%bc",
      "%C3%BC", "%e2%98%95", "%ff", "%c3", "%zz", "%", "a%", "%2e", "%2E%2E", "%20", "%7f", "%01",
      "%3a", "%40", "%5b", "%25", "%e3%80%82", "%ef%bc%8e", "%u00fc", "%2541",
      // Forbidden and allowed ASCII punctuation.
      "a<b", "a>b", "a^b", "a|b", "a%b", "a*b", "a'b", "a!b", "a~b", "a{b", "a`b", "a$b", "a&b",
      "a(b", "a=b", "a;b", "a,b", "a+b", "a\"b", "a_b", "\x7f", "a\x01b",
      // Numbers and near-numbers.
      "1", "0", "0x", "0X", "0x1", "0X7F.1", "1.2.3.4", "1.2.3", "1.2", "1.2.3.4.5",
      "255.255.255.255", "256.0.0.0", "4294967295", "4294967296", "09", "08.1", "0x100000000",
      "0xffffffff", "1.2.3.4.", "1.2.3.4..", "1..2", "1e1", "0x0x1", "0xg", "00", "0.0x0.00",
      "\uff11\uff12\uff17.0.0.1", "\uff10\uff58\uff11", "1\u3002\u0032",
      // Dots alone, doubled, leading and trailing.
      ".", "..", "...", "a.", "a..", ".a", "a..b", "localhost", "LOCALHOST", "localhost.",
      // Lengths around the DNS limits.
      repeat("a", 63), repeat("a", 64), repeat("a", 70), repeat("\u00fc", 63), repeat("\u00fc", 70),
      repeat("a.", 127) + "a", repeat(repeat("a", 63) + ".", 4) + "a",
      repeat("\u00fc.", 100) + "com",
  };
  // clang-format on
  return labels;
}

// Whole hosts that only make sense as written.
std::vector<std::string> whole_hosts() {
  return {
      "[::1]",        "[::1",   "[1::2::3]",  "[::ffff:1.2.3.4]",  "[0:0:0:0:0:0:0:1]", "[::1]x",
      "x[::1]",       "[v1.x]", "[::%31]",    "[1:2:3:4:5:6:7:8]", "[::1.2.3]",         "[%3A%3A1]",
      "user@example", "a:b@c",  "example:80", "example:0",         "example:65536",     ""};
}

struct Row {
  std::string input;
  std::string label;  // empty for whole hosts
  bool special;       // a scheme whose hosts go through IDNA
};

std::vector<Row> generated_rows() {
  std::vector<Row> rows;
  for (const std::string& label : host_labels()) {
    rows.push_back({"http://" + label + "/", label, true});
    rows.push_back({"https://" + label + ".example/p", label, true});
    rows.push_back({"http://x." + label + "/", label, true});
    rows.push_back({"http://" + label + "./", label, true});
    rows.push_back({"foo://" + label + "/", label, false});
    rows.push_back({"file://" + label + "/f", label, true});
  }
  for (const std::string& host : whole_hosts()) {
    rows.push_back({"http://" + host + "/", "", true});
    rows.push_back({"foo://" + host + "/", "", false});
  }
  rows.push_back({"https://trusted.example%00\u00fc.evil.net/", "", true});
  return rows;
}

std::string to_hex(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char byte : bytes) {
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 0xF]);
  }
  return out;
}

// Runs node on the inputs and returns its href for each (nothing where it refuses).
std::vector<std::optional<std::string>> node_hrefs(const std::vector<std::string>& inputs) {
  testing::TempDir dir;
  std::string listing;
  for (const std::string& input : inputs) listing += to_hex(input) + "\n";
  const std::string list_file = dir.file("inputs.hex");
  testing::write_file(list_file, listing);
  const std::string output_file = dir.file("hrefs.jsonl");

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int out = open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0) _exit(126);
    dup2(out, STDOUT_FILENO);
    close(out);
    const std::string script = KORVANE_NET_TEST_DIR "/whatwg_url_href.mjs";
    execl(KORVANE_NODE_EXECUTABLE, KORVANE_NODE_EXECUTABLE, script.c_str(), list_file.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("node failed with status " + std::to_string(status));
  }
  std::vector<std::optional<std::string>> hrefs;
  std::istringstream lines(testing::read_file(output_file));
  for (std::string line; std::getline(lines, line);) {
    const nlohmann::json row = nlohmann::json::parse(line);
    if (row.at("href").is_null()) {
      hrefs.emplace_back();
    } else {
      hrefs.emplace_back(row.at("href").get<std::string>());
    }
  }
  return hrefs;
}

std::string describe(const std::optional<std::string>& href) {
  return href ? *href : std::string("(refused)");
}

// Labels that node 20 lets through and we refuse on purpose, in every scheme whose hosts go
// through IDNA (opaque hosts of other schemes are not IDNA and still agree).
struct Disagreement {
  const char* label;
  const char* reason;
};

const Disagreement kDisagreements[] = {
    // UTS #46 refuses an "xn--" label whose Punycode decodes to ASCII only (ICU too): such a
    // label is not the encoding of any IDNA label, and "xn--ss-" would stand in for "ss".
    {"xn--ab-", "ACE label decoding to ASCII only"},
    {"xn--ss-", "ACE label decoding to ASCII only"},
    {"xn--bcher-kva-", "ACE label decoding to ASCII only"},
    // The bidi rule (CheckBidi is on in the URL Standard): a label that starts left-to-right
    // may hold no right-to-left letter, and a label holding one may not start with a digit.
    {"a\u05d0", "left-to-right label with a right-to-left letter"},
    {"1\u05d0", "right-to-left label starting with a digit"},
};

TEST(UrlAgainstNode, GeneratedHostsParseAsNodeParsesThem) {
  const std::vector<Row> rows = generated_rows();
  std::vector<std::string> inputs;
  for (const Row& row : rows) inputs.push_back(row.input);
  const std::vector<std::optional<std::string>> theirs = node_hrefs(inputs);
  ASSERT_EQ(theirs.size(), rows.size());
  std::map<std::string, const char*> deliberate;
  for (const Disagreement& d : kDisagreements) deliberate[d.label] = d.reason;
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::optional<Url> url = parse_url(rows[i].input);
    const std::optional<std::string> ours =
        url ? std::optional<std::string>(url->href()) : std::nullopt;
    const auto reason = deliberate.find(rows[i].label);
    if (rows[i].special && reason != deliberate.end()) {
      EXPECT_EQ(describe(ours), describe(std::nullopt))
          << "input " << rows[i].input << " (" << reason->second << ")";
      continue;
    }
    EXPECT_EQ(describe(ours), describe(theirs[i])) << "input " << rows[i].input;
  }
}

}  // namespace
}  // namespace korvane::net
