#include "host/AutomationGoogle.h"

#include "platform/SoupHttpClient.h"

namespace orvane {

// Every other setting stays as the build has it. The client secret is emptied, so token requests
// carry none.
DriveOperationsConfig automationGoogleConfig(const std::string& baseUrl) {
  DriveOperationsConfig config = DriveOperationsConfig::fromBuild();
  config.auth.clientId = kAutomationGoogleClientId;
  config.auth.clientSecret.clear();
  config.auth.authUrl = baseUrl + "/o/oauth2/v2/auth";
  config.auth.tokenUrl = baseUrl + "/token";
  config.endpoints = {baseUrl + "/drive/v3", baseUrl + "/upload/drive/v3"};
  return config;
}

// The threads are moved out under the lock and joined outside it, so destruction waits for every
// fetch that open() started.
FollowingBrowserOpener::~FollowingBrowserOpener() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    threads.swap(threads_);
  }
  for (auto& t : threads) t.join();
}

void FollowingBrowserOpener::open(const std::string& url, std::function<void(Status)> done) {
  {
    std::lock_guard lock(mutex_);
    // The lambda copies `url` because the caller's string may be gone before the thread runs. The
    // response is discarded, and `done` reports success before the fetch ends.
    threads_.emplace_back([url] {
      SoupHttpClient browser(10);
      (void)browser.request({"GET", url, {}, {}});
    });
  }
  done(Status::success());
}

}  // namespace orvane
