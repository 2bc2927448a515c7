/*
 * Turns libsoup's asynchronous sends into blocking calls. Each call takes a pooled Session, a
 * SoupSession bound to its own GMainContext, pushes that context, starts every request, and
 * iterates the context until a shared count of requests in flight reaches zero. onSent fills each
 * request's slot and lowers that count; results are gathered in request order and the session goes
 * back to the idle pool.
 */
#include "platform/SoupHttpClient.h"

#include <libsoup/soup.h>

namespace orvane {

struct SoupHttpClient::Session {
  GMainContext* context = nullptr;
  SoupSession* session = nullptr;

  explicit Session(unsigned timeoutSeconds) {
    context = g_main_context_new();
    // Created while the private context is thread-default, so the session's sources and callbacks
    // belong to it.
    g_main_context_push_thread_default(context);
    session =
        soup_session_new_with_options("timeout", timeoutSeconds, "max-conns", 512, "max-conns-per-host", 256, nullptr);
    g_main_context_pop_thread_default(context);
  }
  ~Session() {
    g_main_context_push_thread_default(context);
    soup_session_abort(session);
    g_object_unref(session);
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
};

namespace {

// One slot per request: the message holding status and headers, the outcome once known, and the
// shared count of requests still in flight.
struct Pending {
  SoupMessage* message = nullptr;
  std::optional<Result<HttpResponse>> result;
  size_t* remaining = nullptr;
};

Error networkError(const GError* error) {
  // A G_IO_ERROR_TIMED_OUT from the session's timeout becomes Timeout; every other failure is
  // Network.
  const bool timedOut = error->domain == G_IO_ERROR && error->code == G_IO_ERROR_TIMED_OUT;
  return Error(timedOut ? ErrorKind::Timeout : ErrorKind::Network,
               std::string("Requête réseau impossible : ") + error->message);
}

void onSent(GObject* source, GAsyncResult* asyncResult, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  GError* error = nullptr;
  GBytes* body = soup_session_send_and_read_finish(SOUP_SESSION(source), asyncResult, &error);
  if (body == nullptr) {
    pending->result = networkError(error);
    g_error_free(error);
  } else {
    HttpResponse response;
    response.status = static_cast<int>(soup_message_get_status(pending->message));
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, soup_message_get_response_headers(pending->message));
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) response.headers.emplace_back(name, value);
    gsize size = 0;
    const auto* bytes = static_cast<const char*>(g_bytes_get_data(body, &size));
    if (bytes != nullptr) response.body.assign(bytes, size);
    g_bytes_unref(body);
    pending->result = std::move(response);
  }
  // Decrementing last tells requestAll's loop that this slot is filled.
  --*pending->remaining;
}

}  // namespace

SoupHttpClient::SoupHttpClient(unsigned ioTimeoutSeconds) : ioTimeoutSeconds_(ioTimeoutSeconds) {}

SoupHttpClient::~SoupHttpClient() = default;

std::unique_ptr<SoupHttpClient::Session> SoupHttpClient::takeSession() {
  {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      auto session = std::move(idle_.back());
      idle_.pop_back();
      return session;
    }
  }
  return std::make_unique<Session>(ioTimeoutSeconds_);
}

void SoupHttpClient::giveBack(std::unique_ptr<Session> session) {
  std::lock_guard lock(mutex_);
  idle_.push_back(std::move(session));
}

Result<HttpResponse> SoupHttpClient::request(const HttpRequest& request) {
  auto results = requestAll({request});
  return std::move(results.front());
}

std::vector<Result<HttpResponse>> SoupHttpClient::requestAll(const std::vector<HttpRequest>& requests) {
  auto session = takeSession();
  g_main_context_push_thread_default(session->context);

  // Sized once and never resized: each callback holds &pending[i], which must not move.
  std::vector<Pending> pending(requests.size());
  size_t remaining = 0;
  for (size_t i = 0; i < requests.size(); ++i) {
    const HttpRequest& r = requests[i];
    pending[i].remaining = &remaining;
    SoupMessage* message = soup_message_new(r.method.c_str(), r.url.c_str());
    // A URL libsoup cannot parse gets its error at once and is never sent, so it does not count
    // toward remaining.
    if (message == nullptr) {
      pending[i].result = Error(ErrorKind::Network, "Requête réseau impossible : adresse invalide");
      continue;
    }
    SoupMessageHeaders* headers = soup_message_get_request_headers(message);
    for (const auto& [name, value] : r.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
    // A body is attached when there is one, and also when empty for POST, PATCH and PUT, so those
    // methods always carry a body.
    if (!r.body.empty() || r.method == "POST" || r.method == "PATCH" || r.method == "PUT") {
      GBytes* bytes = g_bytes_new(r.body.data(), r.body.size());
      soup_message_set_request_body_from_bytes(message, nullptr, bytes);
      g_bytes_unref(bytes);
    }
    pending[i].message = message;
    ++remaining;
    soup_session_send_and_read_async(session->session, message, G_PRIORITY_DEFAULT, nullptr, onSent, &pending[i]);
  }
  while (remaining > 0) g_main_context_iteration(session->context, TRUE);

  std::vector<Result<HttpResponse>> out;
  out.reserve(requests.size());
  for (auto& p : pending) {
    if (p.message != nullptr) g_object_unref(p.message);
    // Every slot holds a result here, set either on a parse failure or by onSent before remaining
    // reached zero.
    out.push_back(std::move(*p.result));
  }
  g_main_context_pop_thread_default(session->context);
  giveBack(std::move(session));
  return out;
}

}  // namespace orvane
