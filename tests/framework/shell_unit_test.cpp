// The shell's pure parts: content types, the bridge's message and reply texts, script literals,
// call routing and origin, base64, the resource table, the builder's service list, channels
// named in arguments, the byte answers waiting for their page, the calls waiting for their bytes,
// the arguments of a delivery to the page, and the shared runtime.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "host/framework/application_builder.h"
#include "host/framework/bridge_base64.h"
#include "host/framework/bridge_protocol.h"
#include "host/framework/call_uploads.h"
#include "host/framework/content_type.h"
#include "host/framework/framework_services.h"
#include "host/framework/main_thread.h"
#include "host/framework/page_delivery.h"
#include "host/framework/reply_bytes.h"
#include "host/framework/resource_table.h"
#include "host/framework/runtime.h"

namespace framework = korvane::framework;
using nlohmann::json;
using namespace std::string_literals;

// The run step is not used here; the factory it calls only has to exist.
std::vector<std::unique_ptr<framework::Service>> framework::make_framework_services() { return {}; }

namespace korvane::framework::detail {
std::string_view invoke_key_script_template();
}

namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST(ContentType, FromPathThenBytes) {
  struct Case {
    std::string path;
    std::string bytes;
    std::string type;
  };
  const Case cases[] = {
      {"/index.html", "<!doctype html>", "text/html"},
      {"/assets/index-C9p-IoSA.js", "export{}", "text/javascript"},
      {"/assets/Page-DRnrSL8f.css", "a{}", "text/css"},
      {"/version.json", "{}", "application/json"},
      {"/manifest.webmanifest", "{}", "application/manifest+json"},
      {"/assets/inter-latin-wght-normal-Dx4kXJAl.woff2", "wOF2", "font/woff2"},
      {"/favicon.ico", "", "image/vnd.microsoft.icon"},
      {"/LOGO.PNG", "", "image/png"},                   // extension case does not matter
      {"/docs/img/.gitkeep", "", "text/plain"},         // empty: valid UTF-8 text
      {"/blob", "\x89PNG\r\n\x1a\nrest", "image/png"},  // no extension: the bytes decide
      {"/blob", "%PDF-1.7", "application/pdf"},
      {"/route", "  <!DOCTYPE HTML><html>", "text/html"},
      {"/route", "\xef\xbb\xbf<html>", "text/html"},
      {"/notes", "plain words", "text/plain"},
      {"/binary", "\xff\xfe\x00\x01"s, "application/octet-stream"},
      {"/truncated", "ok \xe2\x82", "application/octet-stream"},  // cut multi-byte sequence
      {"/dir.d/file", "text", "text/plain"},                      // a dot in a folder only
      {"/trailing.", "text", "text/plain"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(framework::content_type_for(c.path, bytes_of(c.bytes)), c.type) << c.path;
  }
}

TEST(Base64, RoundTripsAndRejectsNonCanonicalText) {
  for (std::string text : {""s, "f"s, "fo"s, "foo"s, "foob"s, "fooba"s, "\0\xff\x10"s}) {
    const auto encoded = framework::encode_base64(bytes_of(text));
    const auto decoded = framework::decode_base64(encoded);
    ASSERT_TRUE(decoded) << encoded;
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), text);
  }
  EXPECT_EQ(framework::encode_base64(bytes_of("foobar")), "Zm9vYmFy");
  for (const char* bad : {"Zm9", "Zm9v!A==", "Zg=a", "Zh==", "====", "Zm9vYg==Zg=="}) {
    EXPECT_FALSE(framework::decode_base64(bad)) << bad;
  }
}

TEST(PageMessage, ReadsCallsAndRefusesMalformedOnes) {
  auto call = framework::parse_page_message(
      R"({"key":"k","cmd":"plugin:app|version","args":{"a":1},"headers":{"x":"y"}})");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->key, "k");
  EXPECT_EQ(call->command, "plugin:app|version");
  auto arguments = framework::read_call_arguments(*call);
  ASSERT_TRUE(arguments);
  EXPECT_EQ(std::get<json>(arguments->payload), json({{"a", 1}}));
  EXPECT_EQ(arguments->headers.at("x"), "y");

  auto none = framework::parse_page_message(R"({"key":"k","cmd":"c"})");
  ASSERT_TRUE(none);
  EXPECT_EQ(std::get<json>(framework::read_call_arguments(*none)->payload), json::object());

  auto bytes = framework::parse_page_message(R"({"key":"k","cmd":"c","bytes":"AQID"})");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::get<framework::RawBytes>(framework::read_call_arguments(*bytes)->payload),
            (framework::RawBytes{1, 2, 3}));

  auto upload = framework::parse_page_message(
      R"({"key":"k","cmd":"plugin:fs|write_file","upload":70000,"headers":{"path":"/tmp/x"}})");
  ASSERT_TRUE(upload);
  auto announced = framework::read_call_arguments(*upload);
  ASSERT_TRUE(announced);
  EXPECT_EQ(announced->upload, 70000u);
  EXPECT_EQ(std::get<framework::RawBytes>(announced->payload), framework::RawBytes{});
  EXPECT_EQ(announced->headers.at("path"), "/tmp/x");
  EXPECT_EQ(framework::read_call_arguments(*bytes)->upload, std::nullopt);

  for (const char* bad : {"", "not json", "[]", R"({"cmd":"c"})", R"({"key":1,"cmd":"c"})",
                          R"({"key":"k","cmd":null})"}) {
    EXPECT_FALSE(framework::parse_page_message(bad)) << bad;
  }
  // The call itself reads, so a refusal can name it; its arguments are read only afterwards.
  for (const char* bad :
       {R"({"key":"k","cmd":"c","bytes":"A"})", R"({"key":"k","cmd":"c","bytes":7})",
        R"({"key":"k","cmd":"c","headers":{"x":1}})", R"({"key":"k","cmd":"c","headers":"x"})",
        R"({"key":"k","cmd":"c","upload":-1})", R"({"key":"k","cmd":"c","upload":1.5})",
        R"({"key":"k","cmd":"c","upload":"70000"})",
        R"({"key":"k","cmd":"c","upload":3,"bytes":"AQID"})"}) {
    auto message = framework::parse_page_message(bad);
    ASSERT_TRUE(message) << bad;
    EXPECT_FALSE(framework::read_call_arguments(*message)) << bad;
  }
}

// The message itself is one level and its arguments another, so a payload may nest 510 levels.
TEST(PageMessage, RefusesNestingBeyondTheLimit) {
  const auto emit_with = [](std::size_t payload_depth) {
    return R"({"key":"k","cmd":"plugin:event|emit","args":{"event":"e","payload":)" +
           std::string(payload_depth, '[') + std::string(payload_depth, ']') + "}}";
  };
  struct Row {
    const char* name;
    std::string text;
    bool read;
  };
  const Row rows[] = {
      {"payload a million levels deep", emit_with(1'000'000), false},
      {"payload one level past the limit", emit_with(511), false},
      {"payload at the limit", emit_with(510), true},
      {"brackets inside a text argument",
       R"({"key":"k","cmd":"c","args":{"t":")" + std::string(100'000, '{') + R"("}})", true},
  };
  for (const auto& row : rows) {
    auto message = framework::parse_page_message(row.text);
    EXPECT_EQ(message.has_value(), row.read) << row.name;
    if (!message) {
      EXPECT_EQ(message.error(), "malformed call: JSON nested deeper than 512 levels") << row.name;
    }
  }
}

TEST(InvokeKey, MatchesOnlyTheWholeKeyExactly) {
  EXPECT_TRUE(framework::invoke_key_matches("abc123", "abc123"));
  for (const char* other : {"", "abc12", "abc1234", "ABC123", "abc124", "xbc123"}) {
    EXPECT_FALSE(framework::invoke_key_matches("abc123", other)) << other;
  }
}

TEST(ReplyEnvelope, CarriesValuesBytesAndErrorTexts) {
  EXPECT_EQ(json::parse(framework::encode_resolved("linux-x86_64")),
            json({{"ok", "linux-x86_64"}}));
  EXPECT_EQ(json::parse(framework::encode_resolved(nullptr)), json({{"ok", nullptr}}));
  EXPECT_EQ(json::parse(framework::encode_resolved_fetch("korvane://localhost/__korvane_reply/ab")),
            json({{"fetch", "korvane://localhost/__korvane_reply/ab"}}));
  EXPECT_EQ(json::parse(framework::encode_answer_at("korvane://localhost/__korvane_reply/cd")),
            json({{"answerAt", "korvane://localhost/__korvane_reply/cd"}}));
  EXPECT_EQ(json::parse(framework::encode_upload_at("korvane://localhost/__korvane_upload/ef")),
            json({{"upload", "korvane://localhost/__korvane_upload/ef"}}));
  EXPECT_EQ(json::parse(framework::encode_rejected("Command foo not found")),
            json({{"err", "Command foo not found"}}));
  // Invalid UTF-8 from a service must not throw on the way to the page.
  EXPECT_NO_THROW(framework::encode_resolved("bad \xff byte"));
}

// Web views stand in as addresses only: the store compares them and never touches them.
WebKitWebView* fake_view(std::uintptr_t n) { return reinterpret_cast<WebKitWebView*>(n * 64); }

std::string token_of(const std::string& address) {
  const std::string prefix = "korvane://localhost/__korvane_reply/";
  return address.starts_with(prefix) ? address.substr(prefix.size()) : "";
}

TEST(ReplyBytes, WaitForOneFetchByTheirOwnView) {
  using framework::detail::keep_reply_bytes;
  using framework::detail::take_reply_bytes;
  const auto first = keep_reply_bytes(fake_view(1), {1, 2, 3});
  const auto second = keep_reply_bytes(fake_view(1), {4});
  ASSERT_TRUE(first && second);
  const std::string token = token_of(*first);
  EXPECT_EQ(token.size(), 32u) << *first;
  EXPECT_NE(token, token_of(*second));

  struct Row {
    const char* name;
    WebKitWebView* view;
    std::string token;
    std::optional<std::vector<std::uint8_t>> bytes;
  };
  const Row rows[] = {
      {"another view may not take them", fake_view(2), token, std::nullopt},
      {"a made-up token finds nothing", fake_view(1), std::string(32, '0'), std::nullopt},
      {"a token's prefix finds nothing", fake_view(1), token.substr(0, 31), std::nullopt},
      {"their own view takes them", fake_view(1), token, std::vector<std::uint8_t>{1, 2, 3}},
      {"only once", fake_view(1), token, std::nullopt},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(take_reply_bytes(row.view, row.token), row.bytes) << row.name;
  }
  EXPECT_EQ(take_reply_bytes(fake_view(1), token_of(*second)), std::vector<std::uint8_t>{4});
}

TEST(ReplyBytes, GoWithTheirPage) {
  using framework::detail::keep_reply_bytes;
  using framework::detail::take_reply_bytes;
  const auto gone = keep_reply_bytes(fake_view(3), {7});
  const auto kept = keep_reply_bytes(fake_view(4), {8});
  ASSERT_TRUE(gone && kept);
  framework::detail::drop_reply_bytes(fake_view(3));
  EXPECT_EQ(take_reply_bytes(fake_view(3), token_of(*gone)), std::nullopt);
  EXPECT_EQ(take_reply_bytes(fake_view(4), token_of(*kept)), std::vector<std::uint8_t>{8});
}

framework::detail::WaitingUpload upload_of(std::uint64_t size) {
  framework::detail::WaitingUpload upload;
  upload.call.command = "plugin:fs|write_file";
  upload.call.payload = framework::RawBytes{};
  upload.size = size;
  return upload;
}

std::string upload_token_of(const std::string& address) {
  const std::string prefix = "korvane://localhost/__korvane_upload/";
  return address.starts_with(prefix) ? address.substr(prefix.size()) : "";
}

TEST(CallUploads, WaitForTheirOwnViewOnce) {
  using framework::detail::keep_call_upload;
  using framework::detail::take_call_upload;
  const auto first = keep_call_upload(fake_view(5), upload_of(70000));
  const auto second = keep_call_upload(fake_view(5), upload_of(1));
  ASSERT_TRUE(first && second);
  const std::string token = upload_token_of(*first);
  EXPECT_EQ(token.size(), 32u) << *first;
  EXPECT_NE(token, upload_token_of(*second));

  struct Row {
    const char* name;
    WebKitWebView* view;
    std::string token;
    std::optional<std::uint64_t> size;  // of the upload taken, if any
  };
  const Row rows[] = {
      {"another view may not take it", fake_view(6), token, std::nullopt},
      {"a made-up token finds nothing", fake_view(5), std::string(32, '0'), std::nullopt},
      {"a token's prefix finds nothing", fake_view(5), token.substr(0, 31), std::nullopt},
      {"an answer's token finds nothing", fake_view(5),
       token_of(*framework::detail::keep_reply_bytes(fake_view(5), {1})), std::nullopt},
      {"its own view takes it", fake_view(5), token, 70000},
      {"only once", fake_view(5), token, std::nullopt},
  };
  for (const auto& row : rows) {
    auto taken = take_call_upload(row.view, row.token);
    EXPECT_EQ(taken ? std::optional(taken->size) : std::nullopt, row.size) << row.name;
  }
  framework::detail::drop_call_uploads(fake_view(5));
  EXPECT_FALSE(take_call_upload(fake_view(5), upload_token_of(*second))) << "gone with its page";
}

// The payload's text is not copied into the variant but lent with its terminating NUL: the text
// the engine reads must be the whole payload, of any length and in any script.
TEST(DeliveryArguments, CarryTheIdAndTheWholePayload) {
  const std::string rows[] = {"", "{}", R"({"event":"é   😀","payload":null})",
                              std::string(1'000'003, 'x')};
  for (const auto& payload : rows) {
    const auto arguments = framework::detail::delivery_arguments(42, payload);
    ASSERT_TRUE(arguments);
    EXPECT_FALSE(g_variant_is_floating(arguments.get()));
    ASSERT_TRUE(g_variant_is_of_type(arguments.get(), G_VARIANT_TYPE_VARDICT));
    guint32 id = 0;
    const char* text = nullptr;
    EXPECT_TRUE(g_variant_lookup(arguments.get(), "id", "u", &id));
    EXPECT_TRUE(g_variant_lookup(arguments.get(), "payload", "&s", &text));
    EXPECT_EQ(id, 42u);
    EXPECT_EQ(std::string(text ? text : "?"), payload) << payload.substr(0, 40);
  }
}

TEST(ScriptLiteral, NeverLetsATextBecomeScript) {
  const std::string hostile = "\"); alert(1); (\"\u2028\u2029</script><!--\\";
  const std::string literal = framework::script_literal(hostile);
  for (unsigned char c : literal) EXPECT_LT(c, 0x80) << literal;  // ASCII only
  EXPECT_EQ(literal.front(), '"');
  EXPECT_EQ(literal.back(), '"');
  EXPECT_EQ(literal.find("\u2028"), std::string::npos);
  EXPECT_EQ(json::parse(literal), hostile);  // and it means exactly the text
}

TEST(KeyScript, PutsKeyAndLabelsInAsLiterals) {
  const std::string script = framework::bridge_key_script(
      "const key = __INVOKE_KEY_MARKER__; const m = __LABELS_MARKER__;", "k\"ey", "main", "we\"b");
  EXPECT_EQ(script, R"(const key = "k\"ey"; const m = {"webview":"we\"b","window":"main"};)");
}

TEST(KeyScript, TheEmbeddedTemplateHoldsEachMarkerOnce) {
  const std::string_view source = framework::detail::invoke_key_script_template();
  for (std::string_view marker : {"__INVOKE_KEY_MARKER__", "__LABELS_MARKER__"}) {
    const auto first = source.find(marker);
    ASSERT_NE(first, std::string_view::npos) << marker;
    EXPECT_EQ(source.find(marker, first + 1), std::string_view::npos) << marker;
  }
  const std::string script = framework::bridge_key_script(source, "0123abcd", "main", "main");
  EXPECT_NE(script.find(R"(const key = "0123abcd";)"), std::string::npos);
  EXPECT_NE(script.find("'__KORVANE_METADATA__'"), std::string::npos);
}

TEST(Route, SplitsServiceCallsAtTheFirstBar) {
  using Kind = framework::CallRoute::Kind;
  struct Case {
    std::string command;
    Kind kind;
    std::string service;
    std::string operation;
  };
  const Case cases[] = {
      {"plugin:store|set", Kind::service, "store", "set"},
      {"plugin:a|b|c", Kind::service, "a", "b|c"},
      {"plugin:window", Kind::service, "window", ""},
      {"plugin:__KORVANE_CHANNEL__|fetch", Kind::channel_fetch, "", ""},
      {"get_platform_key", Kind::host_command, "", ""},
      {"Plugin:store|set", Kind::host_command, "", ""},
  };
  for (const auto& c : cases) {
    const auto route = framework::route_call(c.command);
    EXPECT_EQ(route.kind, c.kind) << c.command;
    EXPECT_EQ(route.service, c.service) << c.command;
    EXPECT_EQ(route.operation, c.operation) << c.command;
  }
}

TEST(Origin, LocalOnlyOnTheShellsOwnScheme) {
  using korvane::context::CallOrigin;
  const std::pair<std::string, CallOrigin> cases[] = {
      {"korvane://localhost/index.html", CallOrigin::local},
      {"korvane://localhost/orders/1", CallOrigin::local},
      {"KORVANE://localhost/", CallOrigin::local},  // schemes are case-insensitive
      {"https://app.example.test/", CallOrigin::remote},
      {"http://127.0.0.1:8080/korvane://localhost/", CallOrigin::remote},
      {"korvane-evil://localhost/", CallOrigin::remote},
      {"about:blank", CallOrigin::remote},
      {"", CallOrigin::remote},
      {"data:text/html,korvane://", CallOrigin::remote},
  };
  for (const auto& [uri, origin] : cases) {
    const auto source = framework::call_source_for(uri);
    EXPECT_EQ(source.origin, origin) << uri;
    EXPECT_EQ(source.url, uri);
  }
}

struct Counter : framework::Resource {
  explicit Counter(int* alive) : alive(alive) { ++*alive; }
  ~Counter() override { --*alive; }
  int* alive;
};
struct Other : framework::Resource {};

TEST(ResourceTable, AddGetCloseByRid) {
  framework::ResourceTable table;
  int alive = 0;
  const auto rid = table.add(std::make_shared<Counter>(&alive));
  const auto other = table.add(std::make_shared<Other>());
  EXPECT_NE(rid, other);
  EXPECT_TRUE(table.get<Counter>(rid));
  EXPECT_FALSE(table.get<Other>(rid));  // a rid of another kind is no match
  auto held = table.get<Counter>(rid);
  EXPECT_TRUE(table.close(rid));
  EXPECT_FALSE(table.close(rid));
  EXPECT_FALSE(table.get<Counter>(rid));
  EXPECT_EQ(alive, 1);  // the holder keeps its reference
  held.reset();
  EXPECT_EQ(alive, 0);
  table.clear();
  EXPECT_FALSE(table.get_any(other));
}

struct Named : framework::Service {
  Named(std::string name, int tag) : name_(std::move(name)), tag(tag) {}
  std::string_view name() const override { return name_; }
  bool handle(std::string_view, framework::Invocation&) override { return false; }
  std::string name_;
  int tag;
};

TEST(Builder, ANameAddedTwiceReplacesTheEarlierOne) {
  framework::ApplicationBuilder builder;
  builder.add_service(std::make_unique<Named>("clipboard-manager", 1))
      .add_service(std::make_unique<Named>("opener", 2))
      .add_service(std::make_unique<Named>("clipboard-manager", 3))
      .add_service(nullptr);
  auto& services = builder.services();
  ASSERT_EQ(services.size(), 2u);
  EXPECT_EQ(services[0]->name(), "opener");
  EXPECT_EQ(services[1]->name(), "clipboard-manager");
  EXPECT_EQ(static_cast<Named&>(*services[1]).tag, 3);
}

TEST(InvocationChannel, ReadsOnlyTheChannelForm) {
  framework::Invocation call;
  call.webview = framework::WebView(nullptr);
  call.payload = json{{"ok", "__CHANNEL__:42"},
                      {"zero", "__CHANNEL__:0"},
                      {"plain", "42"},
                      {"signed", "__CHANNEL__:-1"},
                      {"tail", "__CHANNEL__:4x"},
                      {"empty", "__CHANNEL__:"},
                      {"number", 42},
                      {"big", "__CHANNEL__:99999999999"}};
  ASSERT_TRUE(call.channel("ok"));
  EXPECT_EQ(call.channel("ok")->id(), 42u);
  EXPECT_TRUE(call.channel("zero"));
  for (const char* key : {"plain", "signed", "tail", "empty", "number", "big", "absent"}) {
    EXPECT_FALSE(call.channel(key)) << key;
  }
  call.payload = framework::RawBytes{1, 2};
  EXPECT_FALSE(call.channel("ok"));
}

TEST(Runtime, RunsTasksOnWorkerThreadsConcurrently) {
  std::promise<bool> first_on_main;
  std::promise<void> second_started;
  std::atomic<bool> release{false};
  // The first task waits for the second, so they must run on two threads at once.
  framework::spawn([&] {
    first_on_main.set_value(framework::on_main_thread());
    second_started.get_future().wait_for(std::chrono::seconds(5));
    release = true;
  });
  framework::spawn([&] { second_started.set_value(); });
  EXPECT_FALSE(first_on_main.get_future().get());
  for (int i = 0; i < 500 && !release; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(release);
  EXPECT_TRUE(framework::on_main_thread());
}

}  // namespace
