#include "platform/SecretCredentialStore.h"

#include <libsecret/secret.h>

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

// One asynchronous libsecret call run to its end on a main context of the calling thread's own.
// The time limit cancels it from that same thread: a cancel made from another thread (the thread
// of an earlier version of this guard) ran libsecret's cancel handler there, and that handler
// sends the prompt's Dismiss call on the cancelling thread's default context, the GTK main
// loop's, whose reply then completed the finished call's state on the main thread while the
// worker freed it. Here everything the call starts, including what its cancellation starts, is
// dispatched on the private context; when the call does not end within a grace period after the
// cancel, it is abandoned with its context, which nobody iterates any more.
class PrivateCall {
 public:
  explicit PrivateCall(std::chrono::milliseconds limit)
      : context_(g_main_context_new()), cancellable_(g_cancellable_new()), state_(new State) {
    g_main_context_push_thread_default(context_);
    limit_ = addTimeout(
        limit,
        [](gpointer c) {
          g_cancellable_cancel(G_CANCELLABLE(c));
          return G_SOURCE_REMOVE;
        },
        cancellable_);
    giveUp_ = addTimeout(
        limit + kGrace,
        [](gpointer s) {
          static_cast<State*>(s)->abandoned = true;
          return G_SOURCE_REMOVE;
        },
        state_);
  }
  ~PrivateCall() {
    g_source_destroy(limit_);
    g_source_unref(limit_);
    g_source_destroy(giveUp_);
    g_source_unref(giveUp_);
    g_main_context_pop_thread_default(context_);
    if (state_->result != nullptr) g_object_unref(state_->result);
    // An abandoned call may still hold the state: it stays (it is never called back, since its
    // context is never iterated again).
    if (state_->result != nullptr || !state_->abandoned) delete state_;
    g_object_unref(cancellable_);
    g_main_context_unref(context_);
  }
  PrivateCall(const PrivateCall&) = delete;
  PrivateCall& operator=(const PrivateCall&) = delete;

  GCancellable* cancellable() const { return cancellable_; }
  GAsyncReadyCallback callback() const { return &PrivateCall::onDone; }
  gpointer data() const { return state_; }
  // The call's result once it called back; null when it was abandoned.
  GAsyncResult* wait() {
    while (state_->result == nullptr && !state_->abandoned) g_main_context_iteration(context_, TRUE);
    return state_->result;
  }

 private:
  static constexpr std::chrono::milliseconds kGrace{2000};
  struct State {
    GAsyncResult* result = nullptr;
    bool abandoned = false;
  };
  static void onDone(GObject*, GAsyncResult* result, gpointer state) {
    static_cast<State*>(state)->result = G_ASYNC_RESULT(g_object_ref(result));
  }
  GSource* addTimeout(std::chrono::milliseconds after, GSourceFunc fn, gpointer data) {
    GSource* source = g_timeout_source_new(static_cast<guint>(after.count()));
    g_source_set_callback(source, fn, data, nullptr);
    g_source_attach(source, context_);
    return source;
  }

  GMainContext* context_;
  GCancellable* cancellable_;
  State* state_;
  GSource* limit_ = nullptr;
  GSource* giveUp_ = nullptr;
};

Error unavailable(GError* error) {
  std::string message = "Trousseau du système indisponible";
  if (error != nullptr) {
    message += std::string(" : ") + error->message;
    g_error_free(error);
  }
  return Error(ErrorKind::Io, std::move(message));
}

}  // namespace

Result<std::optional<std::string>> SecretServiceStore::load(const std::string& name) {
  PrivateCall call(callLimit_);
  secret_password_lookup(credentialSchema(), call.cancellable(), call.callback(), call.data(), "name", name.c_str(),
                         nullptr);
  GAsyncResult* result = call.wait();
  if (result == nullptr) return unavailable(nullptr);
  GError* error = nullptr;
  gchar* secret = secret_password_lookup_finish(result, &error);
  if (error != nullptr) return unavailable(error);
  std::optional<std::string> out;
  if (secret != nullptr) out = std::string(secret);
  secret_password_free(secret);
  return out;
}

Status SecretServiceStore::save(const std::string& name, const std::string& secret) {
  PrivateCall call(callLimit_);
  if (secret.empty()) {
    secret_password_clear(credentialSchema(), call.cancellable(), call.callback(), call.data(), "name", name.c_str(),
                          nullptr);
  } else {
    secret_password_store(credentialSchema(), SECRET_COLLECTION_DEFAULT, name.c_str(), secret.c_str(),
                          call.cancellable(), call.callback(), call.data(), "name", name.c_str(), nullptr);
  }
  GAsyncResult* result = call.wait();
  if (result == nullptr) return unavailable(nullptr);
  GError* error = nullptr;
  if (secret.empty()) {
    (void)secret_password_clear_finish(result, &error);
  } else {
    (void)secret_password_store_finish(result, &error);
  }
  if (error != nullptr) return unavailable(error);
  return Status::success();
}

}  // namespace orvane
