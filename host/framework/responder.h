#pragma once
// The one-shot answer path of a page call. Any thread may answer; the answer is carried to the
// page on the main loop. Only the first answer counts; later ones are dropped.

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace korvane::framework {

class Responder;

namespace detail {
struct ReplySlot;  // the engine's reply object, released on the main loop
// Gives the page this reply envelope as it is: the bridge's own answers that are no value of
// the call (where its bytes go next).
void give_envelope(Responder& responder, std::string envelope);
}  // namespace detail

class Responder {
 public:
  Responder() = default;  // answers nothing (a call that needs no answer)
  explicit Responder(std::shared_ptr<detail::ReplySlot> slot);
  Responder(Responder&&) noexcept = default;
  Responder& operator=(Responder&&) noexcept = default;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  ~Responder();

  // The page's promise resolves with this JSON value.
  void resolve(const nlohmann::json& value);
  // The page's promise resolves with an ArrayBuffer of these bytes.
  void resolve_bytes(std::vector<std::uint8_t> bytes);
  // The page's promise rejects with this text, exactly.
  void reject(std::string text);

  // True until an answer was given (or the responder was moved from).
  bool pending() const;

 private:
  friend void detail::give_envelope(Responder& responder, std::string envelope);
  std::shared_ptr<detail::ReplySlot> slot_;
};

}  // namespace korvane::framework
