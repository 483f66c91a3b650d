// The context's page scripts run in a real JavaScript engine: without the bridge global the
// service scripts must change nothing; with it, each adds its member.
#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <string>

#include "src/main/app_context_builder.h"

namespace korvane::context {
namespace {

class JsContext {
 public:
  JsContext() : context_(jsc_context_new()) {}
  ~JsContext() { g_object_unref(context_); }
  JsContext(const JsContext&) = delete;
  JsContext& operator=(const JsContext&) = delete;

  // Runs `code` and answers its value as text, or the exception's text.
  std::string run(std::string_view code) {
    JSCValue* value = jsc_context_evaluate(context_, code.data(), static_cast<gssize>(code.size()));
    std::string text;
    if (JSCException* exception = jsc_context_get_exception(context_)) {
      text = std::string("exception: ") + jsc_exception_get_message(exception);
      jsc_context_clear_exception(context_);
    } else {
      char* raw = jsc_value_to_string(value);
      text = raw;
      g_free(raw);
    }
    g_object_unref(value);
    return text;
  }

 private:
  JSCContext* context_;
};

AppContext built_context() { return app_context(EmbeddedFileIndex({}, {}, {})); }

// What a page's global scope holds, beside what the engine itself defines.
constexpr std::string_view kPageGlobals =
    "var window = globalThis; var document = {}; var navigator = {};"
    "var __before = Object.getOwnPropertyNames(globalThis).sort().join(',');";
constexpr std::string_view kGlobalsNow = "Object.getOwnPropertyNames(globalThis).sort().join(',')";

TEST(PageApiScripts, ServiceScriptsChangeNothingWithoutTheBridgeGlobal) {
  const AppContext context = built_context();
  const auto& scripts = *context.page_api_scripts;
  for (std::size_t i = 1; i < scripts.size(); ++i) {
    JsContext js;
    js.run(kPageGlobals);
    const std::string ran = js.run(scripts[i]);
    EXPECT_FALSE(ran.starts_with("exception")) << "script " << i + 1 << ": " << ran;
    EXPECT_EQ(js.run(kGlobalsNow), js.run("__before")) << "script " << i + 1;
  }
}

TEST(PageApiScripts, EachServiceScriptAddsOneMemberToTheBridgeGlobal) {
  const AppContext context = built_context();
  const auto& scripts = *context.page_api_scripts;
  for (std::size_t i = 1; i < scripts.size(); ++i) {
    JsContext js;
    js.run(kPageGlobals);
    // The shell's own script makes the bridge global over the internal object, as in the page.
    js.run(
        "window.__KORVANE_INTERNALS__ = { invoke() { return Promise.resolve(null); },"
        " transformCallback() { return 1; }, unregisterCallback() {} };");
    const std::string bridge = js.run(scripts[0]);
    ASSERT_FALSE(bridge.starts_with("exception")) << bridge;
    ASSERT_EQ(js.run("typeof window.__KORVANE__"), "object");
    const std::string before = js.run("Object.keys(window.__KORVANE__).length");
    const std::string ran = js.run(scripts[i]);
    EXPECT_FALSE(ran.starts_with("exception")) << "script " << i + 1 << ": " << ran;
    EXPECT_EQ(js.run("Object.keys(window.__KORVANE__).length"),
              std::to_string(std::stoi(before) + 1))
        << "script " << i + 1;
  }
}

}  // namespace
}  // namespace korvane::context
