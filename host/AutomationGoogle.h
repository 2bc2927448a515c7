// Test-only ("--automation --automation-google=<address>"): the Google service the window tests
// stand in for, and a browser that follows the sign-in address by itself.
#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "google/DriveOperations.h"
#include "platform/BrowserOpener.h"

namespace orvane {

// The client id the window tests' fake service accepts.
inline constexpr const char* kAutomationGoogleClientId = "orvane-window-tests";

// The build's Drive configuration with every Google address under `baseUrl` (the fake's
// "/o/oauth2/v2/auth", "/token", "/drive/v3" and "/upload/drive/v3") and the tests' client id.
DriveOperationsConfig automationGoogleConfig(const std::string& baseUrl);

// A browser that a person never has to answer: the address is fetched with a GET on a thread of
// its own, and the redirect it gets (to the loopback listener) followed, as a browser would after
// the user consented. Reports success at once.
class FollowingBrowserOpener final : public BrowserOpener {
 public:
  FollowingBrowserOpener() = default;
  ~FollowingBrowserOpener() override;
  FollowingBrowserOpener(const FollowingBrowserOpener&) = delete;
  FollowingBrowserOpener& operator=(const FollowingBrowserOpener&) = delete;

  void open(const std::string& url, std::function<void(Status)> done) override;

 private:
  std::mutex mutex_;
  std::vector<std::thread> threads_;
};

}  // namespace orvane
