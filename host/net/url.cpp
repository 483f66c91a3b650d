/*
 * Turns text into a Url. parse_url cleans the input, then a Parser feeds it one byte at a time
 * through a state machine that fills a Url and, for relative input, copies fields from the base
 * Url. The states share buffer_ for text gathered so far and pointer_, which a state may move back
 * to re-read a byte or forward to skip one, plus flags used while reading the authority and host.
 * Host text goes to parse_host and path, query and fragment text through percent_encode_append.
 * serialize turns a Url back into text, and the href methods choose whether credentials and the
 * fragment are written.
 */
#include "host/net/url.h"

#include <algorithm>

#include "host/net/percent_encoding.h"
#include "host/net/utf8_lossy.h"

namespace korvane::net {

namespace {

// One value per parser state; step() dispatches on the current one, and each state function sets
// the next.
enum class State {
  scheme_start,
  scheme,
  no_scheme,
  special_relative_or_authority,
  path_or_authority,
  relative,
  relative_slash,
  special_authority_slashes,
  special_authority_ignore_slashes,
  authority,
  host,
  port,
  file,
  file_slash,
  file_host,
  path_start,
  path,
  opaque_path,
  query,
  fragment,
};

// at() returns bytes as 0..255, so -1 can never be mistaken for an input byte.
constexpr int kEof = -1;

bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
// ASCII only: bytes outside 'A'..'Z' come back unchanged.
char to_lower(int c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); }

// Special schemes treat a backslash like a slash, need a non-empty host and may have default
// ports.
bool is_special_scheme(std::string_view scheme) {
  return scheme == "ftp" || scheme == "file" || scheme == "http" || scheme == "https" ||
         scheme == "ws" || scheme == "wss";
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return to_lower(x) == to_lower(y);
         });
}

// Percent-encoded dots count too, e.g. "%2E" is a single dot and ".%2e" a double one.
bool is_single_dot(std::string_view s) { return s == "." || equals_ignoring_case(s, "%2e"); }

bool is_double_dot(std::string_view s) {
  return s == ".." || equals_ignoring_case(s, ".%2e") || equals_ignoring_case(s, "%2e.") ||
         equals_ignoring_case(s, "%2e%2e");
}

// Accepts "C:" and the older "C|" form; the normalised form below takes only ':'.
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && s[1] == ':';
}

// A drive letter followed by the end or by '/', '\', '?' or '#': "c:/x" and "c:" match, "c:x" does
// not.
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char third = s[2];
  return third == '/' || third == '\\' || third == '?' || third == '#';
}

// Drops the last path segment, except that a file URL whose only segment is a drive letter keeps
// it, so ".." cannot climb above "C:".
void shorten_path(Url& url) {
  if (url.scheme == "file" && url.path.size() == 1 &&
      is_normalized_windows_drive_letter(url.path[0])) {
    return;
  }
  if (!url.path.empty()) url.path.pop_back();
}

// Leading and trailing C0 controls and spaces go, then every tab and newline anywhere.
std::string clean_input(std::string_view raw) {
  // Decoding first replaces invalid UTF-8, so every later step sees valid text. Bytes of
  // multi-byte sequences are 0x80 or above, so the trimming below never cuts into them.
  const std::string valid =
      decode_utf8_lossy({reinterpret_cast<const unsigned char*>(raw.data()), raw.size()});
  std::string_view view = valid;
  while (!view.empty() && static_cast<unsigned char>(view.front()) <= 0x20) view.remove_prefix(1);
  while (!view.empty() && static_cast<unsigned char>(view.back()) <= 0x20) view.remove_suffix(1);
  std::string cleaned;
  cleaned.reserve(view.size());
  for (char c : view) {
    if (c != '\t' && c != '\n' && c != '\r') cleaned.push_back(c);
  }
  return cleaned;
}

// Holds the state of one parse; each Parser is meant for a single call to run().
class Parser {
 public:
  Parser(std::string input, const Url* base) : input_(std::move(input)), base_(base) {}

  // Feeds bytes until a step has run with pointer_ at or past the end. A state that steps back at
  // the end is therefore handed kEof again, once per visit. The first failing step makes the whole
  // parse fail.
  std::optional<Url> run() {
    for (pointer_ = 0;; ++pointer_) {
      const int c = at(pointer_);
      if (!step(c)) return std::nullopt;
      if (pointer_ >= static_cast<long>(input_.size())) break;
    }
    return std::move(url_);
  }

 private:
  // Indexes outside the input, including -1, read as kEof.
  int at(long i) const {
    return i >= 0 && i < static_cast<long>(input_.size()) ? static_cast<unsigned char>(input_[i])
                                                          : kEof;
  }
  std::string_view remaining() const {
    const long next = pointer_ + 1;
    return next < static_cast<long>(input_.size()) ? std::string_view(input_).substr(next)
                                                   : std::string_view();
  }
  // The text from the current byte on, which the drive-letter checks inspect.
  std::string_view from_pointer() const {
    return pointer_ < static_cast<long>(input_.size()) ? std::string_view(input_).substr(pointer_)
                                                       : std::string_view();
  }
  bool special() const { return is_special_scheme(url_.scheme); }
  bool base_has_opaque_path() const { return base_ && base_->has_opaque_path; }

  // One step of the state machine; false means failure.
  bool step(int c) {
    // Reads byte `c` in the current state and reports whether parsing may go on.
    switch (state_) {
      case State::scheme_start:
        return scheme_start_state(c);
      case State::scheme:
        return scheme_state(c);
      case State::no_scheme:
        return no_scheme_state(c);
      case State::special_relative_or_authority:
        return special_relative_or_authority_state(c);
      case State::path_or_authority:
        return path_or_authority_state(c);
      case State::relative:
        return relative_state(c);
      case State::relative_slash:
        return relative_slash_state(c);
      case State::special_authority_slashes:
        return special_authority_slashes_state(c);
      case State::special_authority_ignore_slashes:
        return special_authority_ignore_slashes_state(c);
      case State::authority:
        return authority_state(c);
      case State::host:
        return host_state(c);
      case State::port:
        return port_state(c);
      case State::file:
        return file_state(c);
      case State::file_slash:
        return file_slash_state(c);
      case State::file_host:
        return file_host_state(c);
      case State::path_start:
        return path_start_state(c);
      case State::path:
        return path_state(c);
      case State::opaque_path:
        return opaque_path_state(c);
      case State::query:
        return query_state(c);
      case State::fragment:
        return fragment_state(c);
    }
    // Not reached for any listed state; treated as failure.
    return false;
  }

  // One function per state of the basic URL parser. `c` is the input byte at pointer_ (kEof
  // past the end); a state moves pointer_ back to read a byte again in the next state.
  bool scheme_start_state(int c) {
    // A first byte that is no letter means there is no scheme; stepping back lets no_scheme read
    // that byte again.
    if (is_alpha(c)) {
      buffer_.push_back(to_lower(c));
      state_ = State::scheme;
    } else {
      state_ = State::no_scheme;
      --pointer_;
    }
    return true;
  }

  // Gathers the scheme in lower case until ':'.
  bool scheme_state(int c) {
    if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
      buffer_.push_back(to_lower(c));
    } else if (c == ':') {
      url_.scheme = std::move(buffer_);
      buffer_.clear();
      // "file" has its own states. A special scheme equal to the base's may still be relative, so
      // "http:foo" against an http base resolves. A non-special scheme followed by '/' skips that
      // slash, and anything else becomes an opaque path such as "mailto:x".
      if (url_.scheme == "file") {
        state_ = State::file;
      } else if (special() && base_ && base_->scheme == url_.scheme) {
        state_ = State::special_relative_or_authority;
      } else if (special()) {
        state_ = State::special_authority_slashes;
      } else if (remaining().starts_with("/")) {
        state_ = State::path_or_authority;
        ++pointer_;
      } else {
        url_.has_opaque_path = true;
        state_ = State::opaque_path;
      }
    } else {
      buffer_.clear();
      state_ = State::no_scheme;
      // No valid scheme: restart from the first byte in no_scheme, because the loop's increment
      // turns -1 into 0.
      pointer_ = -1;
    }
    return true;
  }

  bool no_scheme_state(int c) {
    // Relative input needs a base, and against an opaque-path base only a "#fragment" is allowed.
    if (!base_ || (base_has_opaque_path() && c != '#')) return false;
    if (base_has_opaque_path() && c == '#') {
      url_.scheme = base_->scheme;
      url_.has_opaque_path = true;
      url_.opaque_path = base_->opaque_path;
      url_.query = base_->query;
      url_.fragment = "";
      state_ = State::fragment;
    } else if (base_->scheme != "file") {
      state_ = State::relative;
      --pointer_;
    } else {
      state_ = State::file;
      --pointer_;
    }
    return true;
  }

  // "//" starts an authority with both slashes consumed; anything else is a path relative to the
  // base.
  bool special_relative_or_authority_state(int c) {
    if (c == '/' && remaining().starts_with("/")) {
      state_ = State::special_authority_ignore_slashes;
      ++pointer_;
    } else {
      state_ = State::relative;
      --pointer_;
    }
    return true;
  }

  bool path_or_authority_state(int c) {
    if (c == '/') {
      state_ = State::authority;
    } else {
      state_ = State::path;
      --pointer_;
    }
    return true;
  }

  // With no leading slash the result takes the base's credentials, host, port, path and query. '?'
  // replaces the query, '#' keeps it and starts a fragment, and any other byte drops the query and
  // last segment, so "c" against "/a/b" gives "/a/c". Empty input leaves the base without its
  // fragment.
  bool relative_state(int c) {
    url_.scheme = base_->scheme;
    if (c == '/') {
      state_ = State::relative_slash;
    } else if (special() && c == '\\') {
      state_ = State::relative_slash;
    } else {
      url_.username = base_->username;
      url_.password = base_->password;
      url_.host = base_->host;
      url_.port = base_->port;
      url_.path = base_->path;
      url_.query = base_->query;
      if (c == '?') {
        url_.query = "";
        state_ = State::query;
      } else if (c == '#') {
        url_.fragment = "";
        state_ = State::fragment;
      } else if (c != kEof) {
        url_.query.reset();
        shorten_path(url_);
        state_ = State::path;
        --pointer_;
      }
    }
    return true;
  }

  // A second slash starts a new authority. Otherwise the input is an absolute path on the base's
  // host, so "/x" keeps the base host with path "x".
  bool relative_slash_state(int c) {
    if (special() && (c == '/' || c == '\\')) {
      state_ = State::special_authority_ignore_slashes;
    } else if (c == '/') {
      state_ = State::authority;
    } else {
      url_.username = base_->username;
      url_.password = base_->password;
      url_.host = base_->host;
      url_.port = base_->port;
      state_ = State::path;
      --pointer_;
    }
    return true;
  }

  bool special_authority_slashes_state(int c) {
    if (c == '/' && remaining().starts_with("/")) {
      state_ = State::special_authority_ignore_slashes;
      ++pointer_;
    } else {
      state_ = State::special_authority_ignore_slashes;
      --pointer_;
    }
    return true;
  }

  bool special_authority_ignore_slashes_state(int c) {
    if (c != '/' && c != '\\') {
      state_ = State::authority;
      --pointer_;
    }
    return true;
  }

  // Gathers bytes until '@' or the end of the authority. At each '@' the text so far becomes user
  // info: the first ':' splits user name from password. A later '@' puts "%40" in front of the new
  // text, so in "a:b@c@host" the "c" is added to the password after "%40".
  bool authority_state(int c) {
    if (c == '@') {
      if (at_sign_seen_) buffer_ = "%40" + buffer_;
      at_sign_seen_ = true;
      for (char ch : buffer_) {
        if (ch == ':' && !password_token_seen_) {
          password_token_seen_ = true;
          continue;
        }
        percent_encode_append(password_token_seen_ ? url_.password : url_.username,
                              std::string_view(&ch, 1), EncodeSet::userinfo);
      }
      buffer_.clear();
    } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
      // "user@" followed by no host text fails.
      if (at_sign_seen_ && buffer_.empty()) return false;
      // Moves back over the host text gathered after the last '@', plus the terminator, so the
      // host state re-reads it from its first byte: at the '/' of "host/x" the pointer moves back
      // five places.
      pointer_ -= static_cast<long>(buffer_.size()) + 1;
      buffer_.clear();
      state_ = State::host;
    } else {
      buffer_.push_back(static_cast<char>(c));
    }
    return true;
  }

  // Brackets are tracked so the colons of an IPv6 literal are not taken as the port separator.
  bool host_state(int c) {
    if (c == ':' && !inside_brackets_) {
      if (buffer_.empty()) return false;
      auto host = parse_host(buffer_, !special());
      if (!host) return false;
      url_.host = std::move(*host);
      buffer_.clear();
      state_ = State::port;
    } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
      // Stepping back lets path_start read the terminator again.
      --pointer_;
      // Special schemes need a host; other schemes accept an empty one.
      if (special() && buffer_.empty()) return false;
      if (buffer_.empty()) {
        url_.host = Host{};
      } else {
        auto host = parse_host(buffer_, !special());
        if (!host) return false;
        url_.host = std::move(*host);
      }
      buffer_.clear();
      state_ = State::path_start;
    } else {
      if (c == '[') inside_brackets_ = true;
      if (c == ']') inside_brackets_ = false;
      buffer_.push_back(static_cast<char>(c));
    }
    return true;
  }

  // Only digits may follow ':'. The range check after each digit fails long numbers before they
  // could wrap.
  bool port_state(int c) {
    if (is_digit(c)) {
      buffer_.push_back(static_cast<char>(c));
    } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
      if (!buffer_.empty()) {
        unsigned long port = 0;
        for (char digit : buffer_) {
          port = port * 10 + static_cast<unsigned long>(digit - '0');
          if (port > 65535) return false;
        }
        const auto fallback = default_port(url_.scheme);
        if (fallback && *fallback == port) {
          url_.port.reset();
        } else {
          url_.port = static_cast<std::uint16_t>(port);
        }
        buffer_.clear();
      }
      state_ = State::path_start;
      --pointer_;
    } else {
      return false;
    }
    return true;
  }

  // Without a slash the input is relative to a file base: its host, path and query are copied. A
  // following byte drops the query and the last segment, or the whole path when the input starts
  // with a drive letter.
  bool file_state(int c) {
    url_.scheme = "file";
    url_.host = Host{};
    if (c == '/' || c == '\\') {
      state_ = State::file_slash;
    } else if (base_ && base_->scheme == "file") {
      url_.host = base_->host;
      url_.path = base_->path;
      url_.query = base_->query;
      if (c == '?') {
        url_.query = "";
        state_ = State::query;
      } else if (c == '#') {
        url_.fragment = "";
        state_ = State::fragment;
      } else if (c != kEof) {
        url_.query.reset();
        if (!starts_with_windows_drive_letter(from_pointer())) {
          shorten_path(url_);
        } else {
          url_.path.clear();
        }
        state_ = State::path;
        --pointer_;
      }
    } else {
      state_ = State::path;
      --pointer_;
    }
    return true;
  }

  bool file_slash_state(int c) {
    if (c == '/' || c == '\\') {
      state_ = State::file_host;
    } else {
      if (base_ && base_->scheme == "file") {
        url_.host = base_->host;
        if (!starts_with_windows_drive_letter(from_pointer()) && !base_->path.empty() &&
            is_normalized_windows_drive_letter(base_->path[0])) {
          url_.path.push_back(base_->path[0]);
        }
      }
      state_ = State::path;
      --pointer_;
    }
    return true;
  }

  bool file_host_state(int c) {
    if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
      --pointer_;
      if (is_windows_drive_letter(buffer_)) {
        state_ = State::path;
      } else if (buffer_.empty()) {
        url_.host = Host{};
        state_ = State::path_start;
      } else {
        auto host = parse_host(buffer_, !special());
        if (!host) return false;
        if (host->kind == HostKind::domain && host->text == "localhost") host = Host{};
        url_.host = std::move(*host);
        buffer_.clear();
        state_ = State::path_start;
      }
    } else {
      buffer_.push_back(static_cast<char>(c));
    }
    return true;
  }

  // Special schemes always go on to a path, consuming one leading slash or backslash; for other
  // schemes an immediate '?' or '#' or the end leaves the path empty.
  bool path_start_state(int c) {
    if (special()) {
      state_ = State::path;
      if (c != '/' && c != '\\') --pointer_;
    } else if (c == '?') {
      url_.query = "";
      state_ = State::query;
    } else if (c == '#') {
      url_.fragment = "";
      state_ = State::fragment;
    } else if (c != kEof) {
      state_ = State::path;
      if (c != '/') --pointer_;
    }
    return true;
  }

  // At each segment end, ".." removes a segment, and at the very end it adds an empty one, so
  // "/a/.." gives "/". A "." adds an empty segment only at the very end. A first file segment "C|"
  // is stored as "C:". Other bytes are percent-encoded one at a time into the current segment.
  bool path_state(int c) {
    if (c == kEof || c == '/' || (special() && c == '\\') || c == '?' || c == '#') {
      const bool slash = c == '/' || (special() && c == '\\');
      if (is_double_dot(buffer_)) {
        shorten_path(url_);
        if (!slash) url_.path.emplace_back();
      } else if (is_single_dot(buffer_) && !slash) {
        url_.path.emplace_back();
      } else if (!is_single_dot(buffer_)) {
        if (url_.scheme == "file" && url_.path.empty() && is_windows_drive_letter(buffer_)) {
          buffer_[1] = ':';
        }
        url_.path.push_back(buffer_);
      }
      buffer_.clear();
      if (c == '?') {
        url_.query = "";
        state_ = State::query;
      } else if (c == '#') {
        url_.fragment = "";
        state_ = State::fragment;
      }
    } else {
      const char ch = static_cast<char>(c);
      percent_encode_append(buffer_, std::string_view(&ch, 1), EncodeSet::path);
    }
    return true;
  }

  // Opaque paths are kept as written apart from encoding with the C0 control set, so "mailto:a@b"
  // keeps its '@'.
  bool opaque_path_state(int c) {
    if (c == '?') {
      url_.query = "";
      state_ = State::query;
    } else if (c == '#') {
      url_.fragment = "";
      state_ = State::fragment;
    } else if (c != kEof) {
      const char ch = static_cast<char>(c);
      percent_encode_append(url_.opaque_path, std::string_view(&ch, 1), EncodeSet::c0_control);
    }
    return true;
  }

  // The query text is gathered raw and encoded in one go at '#' or the end. Every transition into
  // this state first sets url_.query, so the dereference has a value.
  bool query_state(int c) {
    if (c == '#' || c == kEof) {
      percent_encode_append(*url_.query, buffer_,
                            special() ? EncodeSet::special_query : EncodeSet::query);
      buffer_.clear();
      if (c == '#') {
        url_.fragment = "";
        state_ = State::fragment;
      }
    } else {
      buffer_.push_back(static_cast<char>(c));
    }
    return true;
  }

  // Likewise every transition into this state first sets url_.fragment.
  bool fragment_state(int c) {
    if (c != kEof) {
      const char ch = static_cast<char>(c);
      percent_encode_append(*url_.fragment, std::string_view(&ch, 1), EncodeSet::fragment);
    }
    return true;
  }

  // input_ holds the cleaned text. base_ is not owned and must stay valid for the parse. buffer_
  // carries text between states and is cleared whenever a piece is stored.
  std::string input_;
  const Url* base_;
  Url url_;
  State state_ = State::scheme_start;
  long pointer_ = 0;
  std::string buffer_;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
};

// "//" is written only when there is a host. With no host and a path that starts with an empty
// segment, "/." is inserted so the output does not begin like an authority: path ["", "x"] is
// written "/.//x". A default port was never stored, so it never appears.
std::string serialize(const Url& url, bool with_credentials, bool with_fragment) {
  std::string out = url.scheme + ":";
  if (url.host) {
    out += "//";
    if (with_credentials && (!url.username.empty() || !url.password.empty())) {
      out += url.username;
      if (!url.password.empty()) out += ":" + url.password;
      out += "@";
    }
    out += url.host->serialize();
    if (url.port) out += ":" + std::to_string(*url.port);
  }
  if (url.has_opaque_path) {
    out += url.opaque_path;
  } else {
    if (!url.host && url.path.size() > 1 && url.path[0].empty()) out += "/.";
    for (const std::string& segment : url.path) out += "/" + segment;
  }
  if (url.query) out += "?" + *url.query;
  if (with_fragment && url.fragment) out += "#" + *url.fragment;
  return out;
}

}  // namespace

// Only the schemes listed here have a default port; "file" and non-special schemes get none.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool Url::is_special() const { return is_special_scheme(scheme); }

std::optional<std::uint16_t> Url::port_or_default() const {
  return port ? port : default_port(scheme);
}

std::string Url::href() const { return serialize(*this, true, true); }

std::string Url::href_without_credentials_and_fragment() const {
  return serialize(*this, false, false);
}

std::string Url::href_without_credentials() const { return serialize(*this, false, true); }

// Empty when there is no host; a port is added only when one is stored, i.e. when it is not the
// default.
std::string Url::host_and_port() const {
  std::string out = host ? host->serialize() : "";
  if (port) out += ":" + std::to_string(*port);
  return out;
}

// Cleaning happens before parsing, so trimmed bytes and tab or newline characters never reach the
// state machine.
std::optional<Url> parse_url(std::string_view input, const Url* base) {
  return Parser(clean_input(input), base).run();
}

}  // namespace korvane::net
