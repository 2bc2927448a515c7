/*
 * Gives the Drive features one shared authorization client and plugs Drive backends into the vault
 * binding. The client (DesktopDriveAuth) is built lazily under mutex_ by driveAuthClient, with
 * callbacks that reach the host for the loopback port and the browser, and a RefreshTokenStore for
 * the refresh token. Each caller sees the client through an AuthView whose optional gate decides
 * whether a browser sign-in may start. The operations take what they need on the loop thread, do
 * the Google work through runBlocking on a worker, and complete on the loop through their
 * callbacks.
 */
#include "google/DriveOperations.h"

#include <future>

#include "common/BuildSettings.h"
#include "google/RefreshTokenStore.h"
#include "ledger/Time.h"
#include "vault/RecentStores.h"

namespace orvane {

// The client as one backend sees it: a browser sign-in is allowed only while the gate is open (a
// person's action on Drive); otherwise a needed sign-in fails with ErrorKind::SignInNeeded.
// Created before the client exists; resolves it at each call.
class DriveOperations::AuthView final : public DriveAuth {
 public:
  AuthView(DriveOperations& owner, std::shared_ptr<const SignInGate> gate) : owner_(owner), gate_(std::move(gate)) {}
  // The client is looked up at each call rather than at construction, because interactiveAuth_ is
  // built in the constructor before any client exists. A gate read as closed here passes false, so
  // a needed sign-in fails with ErrorKind::SignInNeeded.
  Result<std::string> getAccessToken() override {
    return owner_.driveAuthClient().getAccessToken(gate_ == nullptr || gate_->open.load());
  }
  void forgetAccessToken(const std::string& rejected) override { owner_.driveAuthClient().forgetAccessToken(rejected); }

 private:
  DriveOperations& owner_;
  std::shared_ptr<const SignInGate> gate_;  // null: always allowed (the user's own Drive operations)
};

namespace {

// A vault engine's Drive backend together with the authorization view it owns. Forwards every
// operation of StorageBackend (a new one must be forwarded here too).
class GatedDriveBackend final : public StorageBackend {
 public:
  // auth_ is declared before drive_, so it is built first and *auth_ is valid when drive_ takes
  // the reference; members are destroyed in reverse order, so drive_ also goes before the view it
  // uses.
  GatedDriveBackend(std::unique_ptr<DriveAuth> auth, HttpClient& http, const std::string& folderId,
                    const DriveEndpoints& endpoints)
      : auth_(std::move(auth)), drive_(*auth_, http, folderId, endpoints) {}
  Result<bool> exists(const std::string& path) override { return drive_.exists(path); }
  Result<std::optional<std::string>> read(const std::string& path) override { return drive_.read(path); }
  Status write(const std::string& path, const std::string& text) override { return drive_.write(path, text); }
  Result<std::vector<std::string>> list(const std::string& folder) override { return drive_.list(folder); }
  Status remove(const std::string& path) override { return drive_.remove(path); }
  Status writeEach(const std::vector<const VaultFiles::Entry*>& files) override { return drive_.writeEach(files); }
  bool hasReadAllFlat() const override { return drive_.hasReadAllFlat(); }
  Result<VaultFiles> readAllFlat() override { return drive_.readAllFlat(); }
  bool hasChecksums() const override { return drive_.hasChecksums(); }
  Result<std::map<std::string, std::string>> listChecksums() override { return drive_.listChecksums(); }
  std::string checksumOf(std::string_view text) const override { return drive_.checksumOf(text); }

 private:
  std::unique_ptr<DriveAuth> auth_;
  GoogleDriveBackend drive_;
};

}  // namespace

// The returned function keeps references to loop and opener, so both must outlive every sign-in
// that may call it.
std::function<Status(const std::string&)> DriveHost::browserOn(EventLoop& loop, BrowserOpener& opener) {
  return [&loop, &opener](const std::string& url) -> Status {
    // The promise lives in a shared_ptr held by the posted task and then by the opener's callback;
    // once the last holder is destroyed without a value, the future turns ready with
    // broken_promise.
    auto opened = std::make_shared<std::promise<Status>>();
    auto result = opened->get_future();
    // The promise goes with the post only: a post dropped unrun breaks it.
    loop.post([&opener, url, opened = std::move(opened)] {
      opener.open(url, [opened](Status s) { opened->set_value(std::move(s)); });
    });
    // The loop may stop first (the window closed): its posts are then dropped, the promise is
    // broken and the sign-in ends here. A browser that never reports ends it after a while too.
    if (result.wait_for(kBrowserStartLimit) != std::future_status::ready)
      return Error(ErrorKind::Failed, "Le navigateur n’a pas répondu.");
    try {
      // A broken promise makes get() throw std::future_error, which is reported as the cancelled
      // sign-in rather than as a browser failure.
      return result.get();
    } catch (const std::future_error&) {
      return Error(ErrorKind::Cancelled, kSignInCancelled);
    }
  };
}

// Only the authorization values and endpoints are taken from the build; signInLimit keeps its
// default of five minutes.
DriveOperationsConfig DriveOperationsConfig::fromBuild() {
  DriveOperationsConfig config;
  config.auth.clientId = build::kGoogleClientId;
  config.auth.clientSecret = build::kGoogleClientSecret;
  config.auth.authUrl = build::kGoogleAuthUrl;
  config.auth.tokenUrl = build::kGoogleTokenUrl;
  config.endpoints = DriveEndpoints::fromBuild();
  return config;
}

// interactiveAuth_ gets a null gate: the user's own operations (folder test, opening a vault) may
// always start a sign-in.
DriveOperations::DriveOperations(EventLoop& loop, HttpClient& http, const Clock& clock, CredentialStore& credentials,
                                 SettingsStore* settings, OAuthCodeChannel& codes, DriveHost host,
                                 VaultBinding& binding, LedgerStore& store, DeviceDatabase& database,
                                 DriveOperationsConfig config)
    : loop_(loop),
      http_(http),
      clock_(clock),
      credentials_(credentials),
      settings_(settings),
      codes_(codes),
      host_(std::move(host)),
      binding_(binding),
      store_(store),
      database_(database),
      config_(std::move(config)),
      interactiveAuth_(std::make_unique<AuthView>(*this, nullptr)) {}

DriveOperations::~DriveOperations() = default;

DriveHooks DriveOperations::hooks() {
  DriveHooks hooks;
  // Each backend gets its own AuthView holding the binding's gate; the lambda captures this, so
  // these DriveOperations must outlive every backend made here.
  hooks.createBackend = [this](const StoreRef& ref,
                               std::shared_ptr<const SignInGate> gate) -> Result<std::shared_ptr<StorageBackend>> {
    return std::shared_ptr<StorageBackend>(std::make_shared<GatedDriveBackend>(
        std::make_unique<AuthView>(*this, std::move(gate)), http_, ref.folderId, config_.endpoints));
  };
  return hooks;
}

DesktopDriveAuth& DriveOperations::driveAuthClient() {
  std::lock_guard lock(mutex_);
  // client_ is only assigned below, once, so the reference handed out stays valid while this
  // object lives.
  if (client_) return *client_;
  // One token store is shared by both refresh callbacks; the legacy lookups read and remove old
  // keys from the settings store, or find nothing when settings_ is null.
  auto tokens = std::make_shared<RefreshTokenStore>(
      credentials_,
      LegacyRefreshSettings{[this](const std::string& key) { return settings_ ? settings_->get(key) : std::nullopt; },
                            [this](const std::string& key) {
                              if (settings_) (void)settings_->remove(key);
                            }});
  DesktopDriveAuth::Callbacks callbacks;
  callbacks.getRedirect = [this] { return loopbackRedirect(); };
  callbacks.loadRefresh = [tokens] { return tokens->load(); };
  callbacks.saveRefresh = [tokens](const std::string& token) { return tokens->save(token); };
  callbacks.openBrowser = host_.openBrowser;
  client_ = std::make_unique<DesktopDriveAuth>(config_.auth, std::move(callbacks), http_, clock_, codes_);
  return *client_;
}

std::optional<std::uint16_t> DriveOperations::fetchLoopbackPort() {
  if (!host_.loopbackPort) return std::nullopt;
  return host_.loopbackPort();
}

Result<std::string> DriveOperations::loopbackRedirect() {
  // mutex_ is released while the host is asked, so a slow host call blocks no other caller; two
  // callers may both ask, the later store winning.
  std::optional<std::uint16_t> port;
  {
    std::lock_guard lock(mutex_);
    port = port_;
  }
  if (!port) port = fetchLoopbackPort();
  if (!port || *port == 0) return Error(ErrorKind::Failed, kLoopbackPortUnavailable);
  {
    std::lock_guard lock(mutex_);
    port_ = port;
  }
  return "http://127.0.0.1:" + std::to_string(*port);
}

void DriveOperations::connectDrive(std::function<void(Status)> done) {
  // The client is resolved on the loop thread; the worker only uses the pointer, which stays valid
  // as long as client_ does.
  DesktopDriveAuth* auth = &driveAuthClient();
  runBlocking<Status>(
      loop_,
      [auth]() -> Status {
        // allowInteractive is true here, so the browser sign-in may start when interactiveAllowed
        // permits; the token itself is discarded.
        auto token = auth->getAccessToken();
        if (!token) return token.error();
        return Status::success();
      },
      std::move(done));
}

void DriveOperations::driveListFolders(const std::string& parentId,
                                       std::function<void(Result<std::vector<DriveFolder>>)> done) {
  DesktopDriveAuth* auth = &driveAuthClient();
  runBlocking<Result<std::vector<DriveFolder>>>(
      loop_,
      [this, auth, parentId] { return GoogleDriveBackend::listFolders(*auth, http_, parentId, config_.endpoints); },
      std::move(done));
}

void DriveOperations::driveHasPlan(const std::string& folderId, std::function<void(Result<bool>)> done) {
  // Creates the client on the loop thread before the worker reaches it through interactiveAuth_.
  driveAuthClient();
  // The backend is held by shared_ptr so the worker's lambda keeps it alive until exists returns.
  auto backend = std::make_shared<GoogleDriveBackend>(*interactiveAuth_, http_, folderId, config_.endpoints);
  runBlocking<Result<bool>>(
      loop_, [backend] { return backend->exists(".orvane"); }, std::move(done));
}

void DriveOperations::openDriveAt(const std::string& folderId, const std::string& name,
                                  std::function<void(Status)> done) {
  driveAuthClient();
  // Both snapshots use one timestamp and are taken on the loop thread, before the worker starts.
  const std::string now = nowIso(clock_);
  auto seed = std::make_shared<VaultSnapshot>(binding_.seedSnapshot(now));
  auto local = std::make_shared<VaultSnapshot>(binding_.currentToStoreState(now));
  std::shared_ptr<StorageBackend> backend =
      std::make_shared<GoogleDriveBackend>(*interactiveAuth_, http_, folderId, config_.endpoints);
  const StoreRef ref = StoreRef::drive(folderId, name);
  const std::string deviceId = store_.deviceId();
  DeviceDatabase* database = &database_;
  runBlocking<Status>(
      loop_,
      [backend, seed, local, now, deviceId, database, ref]() -> Status {
        if (Status s = prepareVault(backend, deviceId, *seed, *local, now); !s) return s;
        return addRecentStore(*database, ref);
      },
      [this, alive = std::weak_ptr<bool>(alive_), ref, done = std::move(done)](Status status) {
        // alive_ dies with this object, so an expired weak_ptr means the operations are gone and
        // binding_ must not be touched; done is then never called.
        if (alive.expired()) return;
        if (!status) {
          if (done) done(status);
          return;
        }
        // On success done is handed to bind, so the caller completes only once the binding is
        // done.
        binding_.bind(ref, done);
      });
}

void DriveOperations::cancelSignIn() {
  std::lock_guard lock(mutex_);
  // With no client yet, no sign-in can be under way and nothing is done.
  if (client_) client_->cancelSignIn();
}

}  // namespace orvane
