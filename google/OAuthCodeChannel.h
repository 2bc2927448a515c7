// Carries the redirects that the loopback listener catches to the sign-ins waiting for them: the
// C++ side of the host event "oauth://code". Every subscriber receives every redirect published
// while it is subscribed; a redirect that arrives while nobody listens is lost.
//
// Thread rule: any thread. Handlers run on the publishing thread, outside the channel's lock.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

class OAuthCodeChannel {
 public:
  // `code` and `state` exactly as written in the redirect's target (percent-escapes included).
  using Handler = std::function<void(const std::string& code, const std::optional<std::string>& state)>;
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
  void publish(const std::string& code, const std::optional<std::string>& state) {
    std::vector<Handler> targets;
    {
      std::lock_guard lock(mutex_);
      for (const auto& [id, handler] : handlers_) targets.push_back(handler);
    }
    for (const auto& handler : targets) handler(code, state);
  }

 private:
  std::mutex mutex_;
  SubscriptionId lastId_ = 0;
  std::map<SubscriptionId, Handler> handlers_;
};

}  // namespace orvane
