// The loopback sign-in listener: a minimal HTTP server on 127.0.0.1 that catches the browser's
// redirect at the end of a Google sign-in and hands the authorization code on.
//
// It binds 127.0.0.1 port 0 (the system picks the port at every start; it is never stored), serves
// every request of every method and path on a thread of its own, one request at a time, and
// answers each one with the same one-line plain-text page, whether or not it carried a code; only
// a redirect that reports an error (a refused consent) is answered that the sign-in was refused.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/Result.h"

namespace orvane {

// What a request target brought back. `code` and `state` are exactly as written in the target,
// percent-escapes included.
struct LoopbackRedirect {
  std::string code;  // empty when the redirect brought an error instead
  std::optional<std::string> state;
  // The query field "error" of a redirect without a code (a refused consent: "access_denied").
  std::optional<std::string> error;
};

// The code of a request target (path and query, not decoded): the text after the first "code="
// anywhere in the target, up to the next "&", the next "code=" or the end; nullopt when the target
// holds no "code=". The code may be empty.
std::optional<std::string> loopbackCodeFromTarget(std::string_view target);
// The value of the query field "state" (first "state=" that starts a query field), up to the next
// "&"; nullopt when there is none.
std::optional<std::string> loopbackStateFromTarget(std::string_view target);
// The value of the query field `name`, found as loopbackStateFromTarget finds "state".
std::optional<std::string> loopbackFieldFromTarget(std::string_view target, std::string_view name);

// The reply to every request. Its wording ("Tarnix : …") is fixed by what users already see and
// what the sign-in's peers expect: it must not change.
inline constexpr int kLoopbackReplyStatus = 200;
inline constexpr const char* kLoopbackReplyType = "text/plain; charset=UTF-8";
inline constexpr const char* kLoopbackReplyBody = "Tarnix : connecté, vous pouvez fermer cet onglet.";
// The reply to a redirect that carries an error and no code: the user refused the sign-in.
inline constexpr const char* kLoopbackRefusedBody = "Tarnix : connexion refusée, vous pouvez fermer cet onglet.";

class LoopbackListener {
 public:
  // Called on the listener thread, in arrival order, once per request whose target holds a code,
  // or, without a code, a query field "error" (then `code` is empty and `error` set).
  using RedirectHandler = std::function<void(const LoopbackRedirect&)>;

  // Binds 127.0.0.1:0 and starts the listener thread. Fails with "loopback bind failed: " and the
  // system's error text, or with "failed to spawn thread".
  static Result<std::unique_ptr<LoopbackListener>> start(RedirectHandler onRedirect);

  // Stops the thread and closes the port. The desktop program keeps its listener for the whole
  // run and never destroys it; tests do.
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  // The bound port, never 0. Any thread.
  std::uint16_t port() const { return port_; }

 private:
  struct Impl;
  explicit LoopbackListener(std::unique_ptr<Impl> impl, std::uint16_t port);

  std::unique_ptr<Impl> impl_;
  std::uint16_t port_;
};

}  // namespace orvane
