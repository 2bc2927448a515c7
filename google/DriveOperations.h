// The store's Drive operations: the one authorization client of the run and the loopback port it
// redirects to, the sign-in, the folder browser's listing, the test for a vault in a folder, and
// opening (or creating) a vault in a Drive folder. It also plugs Drive backends into the vault
// binding (hooks()).
//
// Thread rule: the operations are called on the loop thread and complete there through their
// callbacks; Google is reached on workers. driveAuthClient, fetchLoopbackPort and loopbackRedirect
// may be called from any thread (the client calls loopbackRedirect on a worker).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "google/DesktopDriveAuth.h"
#include "google/GoogleDriveBackend.h"
#include "google/OAuthCodeChannel.h"
#include "platform/BrowserOpener.h"
#include "platform/CredentialStore.h"
#include "platform/EventLoop.h"
#include "platform/SettingsStore.h"
#include "vault/VaultBinding.h"

namespace orvane {

inline constexpr const char* kLoopbackPortUnavailable =
    "Port loopback OAuth indisponible — relancer l'application desktop.";

// What the Drive operations need of the desktop host.
struct DriveHost {
  // The host command oauth_loopback_port: the listener's port, nullopt when the call fails.
  std::function<std::optional<std::uint16_t>()> loopbackPort;
  // Opens an address in the system browser; blocks a worker until the browser was started or
  // could not be. Never called on the loop thread.
  std::function<Status(const std::string& url)> openBrowser;

  // openBrowser over a BrowserOpener, which must be called on the loop thread. Fails with
  // kSignInCancelled when the loop stopped before opening; when the opener has not answered
  // within kBrowserStartLimit, with "Le navigateur n’a pas répondu.".
  static constexpr std::chrono::seconds kBrowserStartLimit{30};
  static std::function<Status(const std::string&)> browserOn(EventLoop& loop, BrowserOpener& opener);
};

struct DriveOperationsConfig {
  DesktopDriveAuth::Settings auth;
  DriveEndpoints endpoints;
  // The client id and secret and the Google addresses the program was built with.
  static DriveOperationsConfig fromBuild();
};

class DriveOperations {
 public:
  // `settings` may be null (no legacy refresh token to move). Everything given must outlive this.
  DriveOperations(EventLoop& loop, HttpClient& http, const Clock& clock, CredentialStore& credentials,
                  SettingsStore* settings, OAuthCodeChannel& codes, DriveHost host, VaultBinding& binding,
                  LedgerStore& store, DeviceDatabase& database, DriveOperationsConfig config);
  ~DriveOperations();
  DriveOperations(const DriveOperations&) = delete;
  DriveOperations& operator=(const DriveOperations&) = delete;

  // The hooks that give the binding its Drive backends; install with binding.setDriveHooks.
  DriveHooks hooks();

  // The client of the run, created on first use. Any thread.
  DesktopDriveAuth& driveAuthClient();
  // Asks the host for the port; nullopt when the call fails. Any thread.
  std::optional<std::uint16_t> fetchLoopbackPort();
  // "http://127.0.0.1:<port>", the port learnt once and kept for the run; fails with
  // kLoopbackPortUnavailable when the host gives none (or 0). Any thread.
  Result<std::string> loopbackRedirect();

  // Completes once a token was obtained (signing in through the browser when needed).
  void connectDrive(std::function<void(Status)> done);
  // The sub-folders of `parentId` ("root" for the user's Drive), by name, at most 200.
  void driveListFolders(const std::string& parentId, std::function<void(Result<std::vector<DriveFolder>>)> done);
  // Whether the folder holds a vault (its marker ".orvane").
  void driveHasPlan(const std::string& folderId, std::function<void(Result<bool>)> done);
  // Creates a vault in the folder when it holds none (seeded with the device's data), records it
  // at the head of the recent stores and binds to it; completes once bound.
  void openDriveAt(const std::string& folderId, const std::string& name, std::function<void(Status)> done);
  // Ends a browser sign-in under way with a message containing "annulée".
  void cancelSignIn();

 private:
  class AuthView;

  EventLoop& loop_;
  HttpClient& http_;
  const Clock& clock_;
  CredentialStore& credentials_;
  SettingsStore* settings_;
  OAuthCodeChannel& codes_;
  DriveHost host_;
  VaultBinding& binding_;
  LedgerStore& store_;
  DeviceDatabase& database_;
  DriveOperationsConfig config_;

  std::mutex mutex_;
  std::unique_ptr<DesktopDriveAuth> client_;
  std::optional<std::uint16_t> port_;
  std::unique_ptr<AuthView> interactiveAuth_;  // the user's own Drive operations: may sign in
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orvane
