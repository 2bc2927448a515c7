// HttpClient over libsoup 3.
//
// Each call runs a SoupSession on a GMainContext of its own, pushed as the thread-default context
// of the calling worker for the length of the call; sessions (and their kept-alive connections)
// are pooled, so that a later call on any thread reuses one. requestAll() keeps every request in
// flight at once on one session.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/HttpClient.h"

namespace orvane {

class SoupHttpClient final : public HttpClient {
 public:
  // `ioTimeoutSeconds`: a request whose connection stays silent that long fails with Timeout.
  explicit SoupHttpClient(unsigned ioTimeoutSeconds = 60);
  ~SoupHttpClient() override;
  SoupHttpClient(const SoupHttpClient&) = delete;
  SoupHttpClient& operator=(const SoupHttpClient&) = delete;

  Result<HttpResponse> request(const HttpRequest& request) override;
  std::vector<Result<HttpResponse>> requestAll(const std::vector<HttpRequest>& requests) override;

 private:
  struct Session;
  std::unique_ptr<Session> takeSession();
  void giveBack(std::unique_ptr<Session> session);

  unsigned ioTimeoutSeconds_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Session>> idle_;
};

}  // namespace orvane
