// A fake of Google's OAuth 2.0 endpoints and of the Drive v3 calls the program makes, served on
// 127.0.0.1 from a thread of its own, over an in-memory tree of folders and files.
//
//  - GET  /o/oauth2/v2/auth   redirects (302) to redirect_uri with a fresh code, the state and a
//                             scope, and remembers the code's PKCE challenge.
//  - POST /token              both grants; the code grant checks the verifier against the
//                             challenge, the redirect address and the client.
//  - /drive/v3/files...       search (the query forms the backend sends), create folder, media
//                             download, delete; /upload/drive/v3/files... multipart create and
//                             media update. Every Drive call needs a Bearer token the fake issued.
// Switches inject failures (a status for matching requests, added latency) and every request is
// logged for the tests' assertions.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "google/GoogleDriveBackend.h"
#include "platform/HttpClient.h"

namespace orvane::test {

struct FakeRequest {
  std::string method;
  std::string path;
  std::string rawQuery;
  std::map<std::string, std::string> params;  // decoded query fields
  HttpHeaders headers;
  std::string body;

  std::string header(const std::string& name) const;
  std::string param(const std::string& name) const;
  bool isDrive() const;
};

struct FakeDriveItem {
  std::string id;
  std::string name;
  std::string parent;
  std::string mimeType;
  std::string content;
};

class FakeGoogle {
 public:
  FakeGoogle();
  ~FakeGoogle();
  FakeGoogle(const FakeGoogle&) = delete;
  FakeGoogle& operator=(const FakeGoogle&) = delete;

  std::string baseUrl() const;
  std::string authUrl() const { return baseUrl() + "/o/oauth2/v2/auth"; }
  std::string tokenUrl() const { return baseUrl() + "/token"; }
  DriveEndpoints endpoints() const { return {baseUrl() + "/drive/v3", baseUrl() + "/upload/drive/v3"}; }

  // --- OAuth ---
  // The client the token endpoint accepts; an empty secret accepts requests without one.
  void setClient(std::string clientId, std::string clientSecret);
  // The scope the token endpoint reports (the full Drive scope by default; empty: no member).
  void setScope(std::string scope);
  void setExpiresIn(int seconds);
  // Whether the authorization redirect carries the state back (true by default).
  void setEchoState(bool echo);
  // When true, the authorization page redirects as after a refused consent: error=access_denied
  // and the state, no code.
  void setRefuseConsent(bool refuse);
  // A refresh token and an access token the fake accepts, as after an earlier sign-in.
  std::string issueRefreshToken();
  std::string issueAccessToken();
  void revokeAccessTokens();

  // --- Drive tree ("root" is the user's Drive root) ---
  std::string addFolder(const std::string& parent, const std::string& name);
  std::string addFile(const std::string& parent, const std::string& name, const std::string& content,
                      const std::string& mimeType = "application/json");
  void removeItem(const std::string& id);
  std::optional<FakeDriveItem> item(const std::string& id) const;
  // Replaces a file's content, as another device's write would.
  void setContent(const std::string& id, const std::string& content);
  // Listings give no md5Checksum for this item (as Drive for some kinds of file).
  void withholdChecksum(const std::string& id);
  // Items directly inside `parent`, in creation order.
  std::vector<FakeDriveItem> childrenOf(const std::string& parent) const;
  // The first item at a "/"-separated path under `parent`.
  std::optional<FakeDriveItem> itemAt(const std::string& parent, const std::string& path) const;

  // --- Switches ---
  // The next `count` requests (-1: all) whose method matches (empty: any) and whose path, or
  // search expression (the parameter q, decoded), contains `pathPart` are answered `status` without being served.
  // `body` is the answer's JSON text (an "error" member "injected" when not given).
  void failRequests(std::string method, std::string pathPart, int status, int count = -1,
                    std::optional<std::string> body = std::nullopt);
  void clearFailures();
  // Added before every answer, without blocking the other requests.
  void setLatencyMs(unsigned ms);

  // --- Log ---
  std::vector<FakeRequest> requests() const;
  std::vector<FakeRequest> driveRequests() const;
  void clearRequests();
  // The most requests held back by the latency at one time since the log was last cleared.
  int maxInFlight() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// A stand-in for the system browser: opening an address follows it as a browser would (GET, then
// the redirect to the loopback listener) on a thread of its own, after open() has returned.
class FollowingBrowser {
 public:
  FollowingBrowser() = default;
  ~FollowingBrowser();
  FollowingBrowser(const FollowingBrowser&) = delete;
  FollowingBrowser& operator=(const FollowingBrowser&) = delete;

  // The openBrowser callback of the authorization client.
  Status open(const std::string& url);
  // When false, open() records the address and nothing more (a user who never answers).
  void setFollow(bool follow) { follow_ = follow; }
  // When set, open() fails with this message (no browser could be started).
  void setFailure(std::optional<std::string> message) { failure_ = std::move(message); }
  std::vector<std::string> opened() const;
  // Waits for every follow under way.
  void join();

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> opened_;
  std::vector<std::thread> threads_;
  bool follow_ = true;
  std::optional<std::string> failure_;
};

}  // namespace orvane::test
