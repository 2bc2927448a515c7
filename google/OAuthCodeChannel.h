// Carries the redirects that the loopback listener catches to the sign-ins waiting for them: the
// C++ side of the host event "oauth://code". Every subscriber receives every redirect published
// while it is subscribed; a redirect that arrives while nobody listens is lost.
//
// Thread rule: any thread. Handlers run on the publishing thread, outside the channel's lock: a
// publish that took its copy of the handlers before an unsubscribe may still call the handler
// after unsubscribe returned. A handler therefore owns (shares) everything it touches and never
// refers to the stack of the code that subscribed it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// One redirect, its fields exactly as written in the target (percent-escapes included).
struct OAuthRedirect {
  std::string code;  // empty for a refused consent
  std::optional<std::string> state;
  // The `error` field of a redirect that brings no code (the user refused: "access_denied").
  std::optional<std::string> error;
};

class OAuthCodeChannel {
 public:
  using Handler = std::function<void(const OAuthRedirect& redirect)>;
  using SubscriptionId = std::uint64_t;

  SubscriptionId subscribe(Handler handler) {
    std::lock_guard lock(mutex_);
    const SubscriptionId id = ++lastId_;
    handlers_.emplace(id, std::move(handler));
    return id;
  }
  void unsubscribe(SubscriptionId id) {
    std::lock_guard lock(mutex_);
    handlers_.erase(id);
  }
  void publish(const OAuthRedirect& redirect) {
    std::vector<Handler> targets;
    {
      std::lock_guard lock(mutex_);
      for (const auto& [id, handler] : handlers_) targets.push_back(handler);
    }
    for (const auto& handler : targets) handler(redirect);
  }
  // A redirect that brought a code.
  void publish(const std::string& code, const std::optional<std::string>& state) {
    publish(OAuthRedirect{code, state, std::nullopt});
  }

 private:
  std::mutex mutex_;
  SubscriptionId lastId_ = 0;
  std::map<SubscriptionId, Handler> handlers_;
};

}  // namespace orvane
