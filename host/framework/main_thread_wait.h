#pragma once
// Runs a query on the main thread and waits for its answer: at once on the main thread itself
// (waiting there would never end), else carried to the main loop.

#include <future>
#include <type_traits>

#include "host/framework/main_thread.h"

namespace korvane::framework::detail {

template <class F>
auto call_on_main(F&& f) -> std::invoke_result_t<F&> {
  if (on_main_thread()) return f();
  using Result = std::invoke_result_t<F&>;
  std::promise<Result> promise;
  auto answer = promise.get_future();
  post_to_main([&promise, &f] {
    if constexpr (std::is_void_v<Result>) {
      f();
      promise.set_value();
    } else {
      promise.set_value(f());
    }
  });
  return answer.get();
}

}  // namespace korvane::framework::detail
