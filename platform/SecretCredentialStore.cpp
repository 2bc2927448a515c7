#include "platform/SecretCredentialStore.h"

#include <libsecret/secret.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace orvane {

namespace {

const SecretSchema* credentialSchema() {
  static const SecretSchema schema = {
      "io.orvane.app.Credential",
      SECRET_SCHEMA_NONE,
      {{"name", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return &schema;
}

// Cancels `cancellable` when `limit` passes before the guard goes: a secret service that hangs
// (a prompt nobody can answer, a daemon that never replies) must not block a sign-in forever.
class CallLimit {
 public:
  CallLimit(GCancellable* cancellable, std::chrono::milliseconds limit)
      : thread_([this, cancellable, limit] {
          std::unique_lock lock(mutex_);
          if (!cv_.wait_for(lock, limit, [this] { return done_; })) g_cancellable_cancel(cancellable);
        }) {}
  ~CallLimit() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  CallLimit(const CallLimit&) = delete;
  CallLimit& operator=(const CallLimit&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;
};

}  // namespace

Result<std::optional<std::string>> SecretServiceStore::load(const std::string& name) {
  GCancellable* cancellable = g_cancellable_new();
  GError* error = nullptr;
  gchar* secret = nullptr;
  {
    CallLimit limit(cancellable, callLimit_);
    secret = secret_password_lookup_sync(credentialSchema(), cancellable, &error, "name", name.c_str(), nullptr);
  }
  g_object_unref(cancellable);
  if (error != nullptr) {
    std::string message = std::string("Trousseau du système indisponible : ") + error->message;
    g_error_free(error);
    return Error(ErrorKind::Io, std::move(message));
  }
  std::optional<std::string> out;
  if (secret != nullptr) out = std::string(secret);
  secret_password_free(secret);
  return out;
}

Status SecretServiceStore::save(const std::string& name, const std::string& secret) {
  GCancellable* cancellable = g_cancellable_new();
  GError* error = nullptr;
  {
    CallLimit limit(cancellable, callLimit_);
    if (secret.empty()) {
      secret_password_clear_sync(credentialSchema(), cancellable, &error, "name", name.c_str(), nullptr);
    } else {
      secret_password_store_sync(credentialSchema(), SECRET_COLLECTION_DEFAULT, name.c_str(), secret.c_str(),
                                 cancellable, &error, "name", name.c_str(), nullptr);
    }
  }
  g_object_unref(cancellable);
  if (error == nullptr) return Status::success();
  std::string message = std::string("Trousseau du système indisponible : ") + error->message;
  g_error_free(error);
  return Error(ErrorKind::Io, std::move(message));
}

}  // namespace orvane
