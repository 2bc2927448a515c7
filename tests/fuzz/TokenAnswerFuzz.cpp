// The token service's answer, as the Drive authorization client reads it when it refreshes its
// access token: any body, with any status, gives a token or an error, never undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <string>

#include "google/DesktopDriveAuth.h"
#include "google/OAuthCodeChannel.h"
#include "platform/Clock.h"
#include "platform/HttpClient.h"

using namespace orvane;

namespace {

class AnswerOnce final : public HttpClient {
 public:
  HttpResponse answer;
  Result<HttpResponse> request(const HttpRequest&) override { return answer; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  AnswerOnce http;
  // The first byte picks the status: success most of the time, a refusal otherwise.
  http.answer.status = data[0] < 224 ? 200 : 400 + data[0] % 8;
  http.answer.body.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
  ManualClock clock;
  OAuthCodeChannel codes;
  DesktopDriveAuth::Settings settings{"client", "", "http://127.0.0.1:1/auth", "http://127.0.0.1:1/token",
                                      std::chrono::milliseconds(1)};
  DesktopDriveAuth::Callbacks callbacks;
  callbacks.getRedirect = []() -> Result<std::string> { return std::string("http://127.0.0.1:1"); };
  callbacks.loadRefresh = []() -> Result<std::optional<std::string>> { return std::optional<std::string>("rt"); };
  callbacks.saveRefresh = [](const std::string&) { return Status::success(); };
  callbacks.openBrowser = [](const std::string&) { return Status(Error(ErrorKind::Network, "no browser")); };
  DesktopDriveAuth auth(settings, callbacks, http, clock, codes);
  auth.setInteractiveAllowed(false);
  (void)auth.getAccessToken(false);
  clock.advance(3600 * 1000);
  (void)auth.getAccessToken(false);  // from the cache, or a second refresh
  return 0;
}
