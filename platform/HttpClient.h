// Seam to an HTTP client, for the Google token endpoint and the Drive REST calls.
//
// Thread rule: every call blocks until the whole answer has been read, and is made on a worker
// thread, never on the loop thread. One client may be used from several worker threads at once.
//
// Failure contract: any answer the server gave, whatever its status (4xx and 5xx included), is a
// success carrying that status; the caller judges the status. An error (kind Network, or Timeout
// when the client's own time limit passed) means no answer could be obtained: the connection
// failed, the request could not be sent or the answer could not be read. Error messages never
// repeat the request's headers or body, which may carry tokens.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/Result.h"

namespace orvane {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method;  // "GET", "POST", "PATCH", "DELETE"...
  std::string url;     // absolute, already percent-encoded where needed
  HttpHeaders headers;
  std::string body;  // sent as is (with Content-Length) when the method carries a body
};

struct HttpResponse {
  int status = 0;
  HttpHeaders headers;
  std::string body;

  bool success() const { return status >= 200 && status < 300; }
  // The first header of that name (case-insensitive), or empty.
  std::string header(std::string_view name) const;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;

  // Sends one request and reads its whole answer.
  virtual Result<HttpResponse> request(const HttpRequest& request) = 0;

  // Sends every request at once and waits for all of them; result i answers request i. The
  // default sends them one after the other; real clients keep them all in flight together.
  virtual std::vector<Result<HttpResponse>> requestAll(const std::vector<HttpRequest>& requests);
};

// Percent-encodes `text` as a URI component: letters, digits and - _ . ! ~ * ' ( ) stay, every
// other byte (the space included) becomes %XX with upper-case hex digits.
std::string encodeUriComponent(std::string_view text);

// Percent-decodes %XX escapes ("+" stays "+"). Fails on a malformed escape or on a result that is
// not valid UTF-8.
Result<std::string> percentDecode(std::string_view text);

// "application/x-www-form-urlencoded" body of the fields in their order.
std::string formUrlEncode(const std::vector<std::pair<std::string, std::string>>& fields);

}  // namespace orvane
