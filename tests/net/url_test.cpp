// The WHATWG URL rules as the client applies them, including where they part from RFC 3986.
#include "host/net/url.h"

#include <gtest/gtest.h>

namespace korvane::net {
namespace {

struct ParseCase {
  const char* input;
  const char* expected;  // nullptr: no URL
};

class AbsoluteUrl : public ::testing::TestWithParam<ParseCase> {};

TEST_P(AbsoluteUrl, SerialisesAsTheStandardSays) {
  const ParseCase& c = GetParam();
  const std::optional<Url> url = parse_url(c.input);
  if (c.expected == nullptr) {
    EXPECT_FALSE(url.has_value()) << c.input << " gave " << url->href();
  } else {
    ASSERT_TRUE(url.has_value()) << c.input;
    EXPECT_EQ(url->href(), c.expected) << c.input;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, AbsoluteUrl,
    ::testing::Values(
        // Scheme and host are lower-cased, dot segments resolved.
        ParseCase{"HTTP://EXAMPLE.com/a/./b/../c", "http://example.com/a/c"},
        ParseCase{"http://example.com/%2e%2E/a/.%2E/b", "http://example.com/b"},
        // Differs from RFC 3986: backslash is a slash in special schemes.
        ParseCase{"http:\\\\example.com\\a\\b", "http://example.com/a/b"},
        // Differs: "http:host" and any number of slashes still name the authority.
        ParseCase{"http:example.com/x", "http://example.com/x"},
        ParseCase{"https://///example.com/", "https://example.com/"},
        // Differs: leading/trailing controls and spaces trimmed, tab and newline removed inside.
        ParseCase{" \t http://exa\nmple.com/p\tq\r\n ", "http://example.com/pq"},
        // Differs: IPv4 numbers in hex, octal, and fewer than four parts.
        ParseCase{"http://0x7f.1/", "http://127.0.0.1/"},
        ParseCase{"http://2130706433/", "http://127.0.0.1/"},
        ParseCase{"http://0177.0.0.1/", "http://127.0.0.1/"},
        ParseCase{"http://127.0.0.1./", "http://127.0.0.1/"},
        ParseCase{"http://256.256.256.256/", nullptr}, ParseCase{"http://1.2.3.4.5/", nullptr},
        ParseCase{"http://foo.09/", nullptr}, ParseCase{"http://foo.0x/", nullptr},
        ParseCase{"http://0x/", "http://0.0.0.0/"},
        // IPv6, compressed, embedded IPv4; default port dropped even when written 080.
        ParseCase{"http://[::FFFF:127.0.0.1]:080/", "http://[::ffff:7f00:1]/"},
        ParseCase{"http://[2001:db8:0:0:1:0:0:1]/", "http://[2001:db8::1:0:0:1]/"},
        ParseCase{"http://[1:0::]/", "http://[1::]/"},
        ParseCase{"http://[1:2:3:4:5:6:7:8:9]/", nullptr}, ParseCase{"http://[::1/", nullptr},
        ParseCase{"https://example.com:443/", "https://example.com/"},
        ParseCase{"http://example.com:8080", "http://example.com:8080/"},
        ParseCase{"http://example.com:65536/", nullptr},
        ParseCase{"http://example.com:80a/", nullptr},
        // IDNA (UTS #46, non-transitional) and percent-decoding of the host.
        ParseCase{"http://b\xC3\xBC"
                  "cher.example/",
                  "http://xn--bcher-kva.example/"},
        ParseCase{"http://fa\xC3\x9F.de/", "http://xn--fa-hia.de/"},
        ParseCase{"http://\xEF\xBC\xA5\xEF\xBC\xB8.com/", "http://ex.com/"},
        ParseCase{"http://ex%41mple.com/", "http://example.com/"},
        ParseCase{"http://ex%zzmple.com/", nullptr}, ParseCase{"http://ex ample.com/", nullptr},
        ParseCase{"http://exa<mple.com/", nullptr},
        ParseCase{"http://example.com./", "http://example.com./"},
        // IDNA by the URL rules, not the stricter DNS registration rules: symbols, hyphens at
        // the ends and long labels pass as their ASCII twins do.
        ParseCase{"http://\u2615.com/", "http://xn--53h.com/"},
        ParseCase{"http://xn--53h.com/", "http://xn--53h.com/"},
        ParseCase{"http://-\u00fc.com/", "http://xn----eha.com/"},
        ParseCase{"http://-a.com/", "http://-a.com/"},
        ParseCase{"http://ab--c.com/", "http://ab--c.com/"},
        // What IDNA still refuses: mixed directions in a label, a joiner outside a virama,
        // Punycode that is broken or stands for plain ASCII, code points outside IDNA.
        ParseCase{"http://a\u05d0.com/", nullptr},
        ParseCase{"http://\u05d0\u05d1.com/", "http://xn--4dbc.com/"},
        ParseCase{"http://a\u200db.com/", nullptr},
        ParseCase{"http://\u0915\u094d\u200d\u0937.com/", "http://xn--11b2ezcw70k.com/"},
        ParseCase{"http://xn--a.com/", nullptr}, ParseCase{"http://xn--ss-.com/", nullptr},
        ParseCase{"http://a\ufffd.com/", nullptr},
        // A NUL in the host is refused wherever it sits, also ahead of non-ASCII letters where
        // a C string would end the name early and leave "trusted.example".
        ParseCase{"https://trusted.example%00\u00fc.evil.net/", nullptr},
        ParseCase{"https://trusted.example%00.evil.net/", nullptr},
        ParseCase{"https://\u00fc%00.trusted.example/", nullptr},
        ParseCase{"https://trusted.example.\u00fc.evil.net/",
                  "https://trusted.example.xn--tda.evil.net/"},
        // Credentials: percent-encoded, a second "@" belongs to them.
        ParseCase{"http://user:pa ss@example.com/", "http://user:pa%20ss@example.com/"},
        ParseCase{"http://a@b@example.com/", "http://a%40b@example.com/"},
        ParseCase{"http://@example.com/", "http://example.com/"},
        ParseCase{"http://user@/", nullptr},
        // Percent-encoding per component; the single quote only in special queries.
        ParseCase{"http://example.com/\xC3\xA4?\xC3\xA4#\xC3\xA4",
                  "http://example.com/%C3%A4?%C3%A4#%C3%A4"},
        ParseCase{"http://example.com/a b/{c}?q='x' y#f g",
                  "http://example.com/a%20b/%7Bc%7D?q=%27x%27%20y#f%20g"},
        ParseCase{"http://example.com/%41", "http://example.com/%41"},
        // Other schemes parse (so errors can name them), opaque paths included.
        ParseCase{"ftp://example.com/file", "ftp://example.com/file"},
        ParseCase{"mailto:someone@example.com", "mailto:someone@example.com"},
        ParseCase{"foo://h/p?q", "foo://h/p?q"},
        ParseCase{"file:///etc/hosts", "file:///etc/hosts"},
        // Not URLs at all.
        ParseCase{"not a URL", nullptr}, ParseCase{"", nullptr}, ParseCase{"http://", nullptr},
        ParseCase{"http:///", nullptr}, ParseCase{"://example.com", nullptr}));

struct RelativeCase {
  const char* input;
  const char* expected;
};

class RelativeUrl : public ::testing::TestWithParam<RelativeCase> {};

TEST_P(RelativeUrl, ResolvesAgainstTheManifestAddress) {
  const Url base = *parse_url("https://example.com/downloads/update.json?_=1");
  const std::optional<Url> url = parse_url(GetParam().input, &base);
  ASSERT_TRUE(url.has_value()) << GetParam().input;
  EXPECT_EQ(url->href(), GetParam().expected) << GetParam().input;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RelativeUrl,
    ::testing::Values(
        RelativeCase{"korvane.deb", "https://example.com/downloads/korvane.deb"},
        RelativeCase{"/a/b", "https://example.com/a/b"},
        RelativeCase{"//cdn.example.net/x", "https://cdn.example.net/x"},
        RelativeCase{"\\\\cdn.example.net\\x", "https://cdn.example.net/x"},
        RelativeCase{"?v=2", "https://example.com/downloads/update.json?v=2"},
        RelativeCase{"#notes", "https://example.com/downloads/update.json?_=1#notes"},
        RelativeCase{"", "https://example.com/downloads/update.json?_=1"},
        RelativeCase{"../../../../x", "https://example.com/x"},
        RelativeCase{"./a/../b", "https://example.com/downloads/b"},
        // Same scheme without slashes is relative; another special scheme starts afresh.
        RelativeCase{"https:other", "https://example.com/downloads/other"},
        RelativeCase{"http:other.example/p", "http://other.example/p"},
        RelativeCase{"ftp://files.example/f", "ftp://files.example/f"}));

TEST(UrlHosts, LabelsPastTheDnsLengthPassInEveryScript) {
  std::string ascii, latin;
  for (int i = 0; i < 70; ++i) {
    ascii += "a";
    latin += "\u00fc";
  }
  const std::optional<Url> plain = parse_url("http://" + ascii + ".com/");
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->href(), "http://" + ascii + ".com/");
  const std::optional<Url> idna = parse_url("http://" + latin + ".com/");
  ASSERT_TRUE(idna.has_value());
  EXPECT_EQ(idna->href(), "http://xn--tda" + std::string(69, 'a') + ".com/");
}

TEST(UrlForms, DropCredentialsAndFragmentWhereAsked) {
  const Url url = *parse_url("http://user:secret@example.com:8080/p?q#frag");
  EXPECT_EQ(url.href_without_credentials(), "http://example.com:8080/p?q#frag");
  EXPECT_EQ(url.href_without_credentials_and_fragment(), "http://example.com:8080/p?q");
  EXPECT_EQ(url.host_and_port(), "example.com:8080");
  EXPECT_EQ(url.port_or_default(), 8080);
  EXPECT_EQ(parse_url("https://example.com/")->port_or_default(), 443);
}

TEST(UrlForms, RelativeInputWithoutBaseIsNoUrl) {
  EXPECT_FALSE(parse_url("/downloads/update.json").has_value());
  const Url opaque = *parse_url("mailto:x@example.com");
  EXPECT_FALSE(parse_url("relative", &opaque).has_value());
}

}  // namespace
}  // namespace korvane::net
