/*
 * Parses the browser's redirect target and answers it from a libsoup server that a thread of its
 * own drives on a private GMainContext. start() builds the context, loop and server, binds while
 * that context is thread-default, reads back the port the system chose, then spawns the loop
 * thread. Each request reaches handleRequest on that thread, which calls the handler and sends a
 * fixed reply. The Impl destructor stops and joins the thread before it releases the server.
 */
#include "platform/LoopbackListener.h"

#include <libsoup/soup.h>

#include <cstring>
#include <system_error>
#include <thread>

namespace orvane {

std::optional<std::string> loopbackCodeFromTarget(std::string_view target) {
  constexpr std::string_view kKey = "code=";
  const size_t at = target.find(kKey);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view rest = target.substr(at + kKey.size());
  // The code stops at whichever comes first, "&" or another "code="; the minimum of two npos is
  // npos, so the code then runs to the end. Example: "/cb?code=ab&state=x" gives "ab".
  const size_t end = std::min(rest.find('&'), rest.find(kKey));
  return std::string(rest.substr(0, end == std::string_view::npos ? rest.size() : end));
}

std::optional<std::string> loopbackStateFromTarget(std::string_view target) {
  return loopbackFieldFromTarget(target, "state");
}

std::optional<std::string> loopbackFieldFromTarget(std::string_view target, std::string_view name) {
  const size_t query = target.find('?');
  if (query == std::string_view::npos) return std::nullopt;
  std::string_view rest = target.substr(query + 1);
  while (!rest.empty()) {
    const size_t amp = rest.find('&');
    const std::string_view field = rest.substr(0, amp);
    // A match needs "=" right after the name, so "stateful=1" is skipped, and the value may be
    // empty ("state=" gives ""). Example: "/?a=1&state=xy" matches on its second field and yields
    // "xy".
    if (field.size() > name.size() && field.starts_with(name) && field[name.size()] == '=') {
      return std::string(field.substr(name.size() + 1));
    }
    // Without another "&" the last field was just checked; npos + 1 wraps to 0, so continuing
    // would rescan the same text forever.
    if (amp == std::string_view::npos) break;
    rest = rest.substr(amp + 1);
  }
  return std::nullopt;
}

struct LoopbackListener::Impl {
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  SoupServer* server = nullptr;
  RedirectHandler onRedirect;
  std::thread thread;

  static void handleRequest(SoupServer* server, SoupServerMessage* message, const char* path, GHashTable* query,
                            gpointer data);

  // The loop thread must be joined before the server goes, since it may be inside handleRequest
  // using this Impl.
  ~Impl() {
    if (thread.joinable()) {
      // An idle source rather than a direct quit: it still stops a loop that has not started yet.
      GSource* stop = g_idle_source_new();
      g_source_set_callback(
          stop,
          [](gpointer l) {
            g_main_loop_quit(static_cast<GMainLoop*>(l));
            return G_SOURCE_REMOVE;
          },
          loop, nullptr);
      g_source_attach(stop, context);
      g_source_unref(stop);
      thread.join();
    }
    if (server != nullptr) {
      g_main_context_push_thread_default(context);
      soup_server_disconnect(server);
      g_object_unref(server);
      // Dispatches whatever the disconnect left pending on the private context, with that context
      // thread-default, before the loop and context are released.
      while (g_main_context_iteration(context, FALSE)) {
      }
      g_main_context_pop_thread_default(context);
    }
    if (loop != nullptr) g_main_loop_unref(loop);
    if (context != nullptr) g_main_context_unref(context);
  }
};

void LoopbackListener::Impl::handleRequest(SoupServer* /*server*/, SoupServerMessage* message, const char* /*path*/,
                                           GHashTable* /*query*/, gpointer data) {
  auto* impl = static_cast<Impl*>(data);
  GUri* uri = soup_server_message_get_uri(message);
  std::string target = g_uri_get_path(uri);
  if (const char* query = g_uri_get_query(uri); query != nullptr) {
    target += '?';
    target += query;
  }
  const char* body = kLoopbackReplyBody;
  // A code takes precedence: a target holding both a code and an error reports only the code, with
  // error unset and the ordinary reply.
  if (auto code = loopbackCodeFromTarget(target)) {
    impl->onRedirect(LoopbackRedirect{std::move(*code), loopbackStateFromTarget(target), std::nullopt});
  } else if (auto error = loopbackFieldFromTarget(target, "error")) {
    impl->onRedirect(LoopbackRedirect{"", loopbackStateFromTarget(target), std::move(error)});
    body = kLoopbackRefusedBody;
  }
  soup_server_message_set_status(message, kLoopbackReplyStatus, nullptr);
  soup_server_message_set_response(message, kLoopbackReplyType, SOUP_MEMORY_STATIC, body, std::strlen(body));
}

LoopbackListener::LoopbackListener(std::unique_ptr<Impl> impl, std::uint16_t port)
    : impl_(std::move(impl)), port_(port) {}

LoopbackListener::~LoopbackListener() = default;

Result<std::unique_ptr<LoopbackListener>> LoopbackListener::start(RedirectHandler onRedirect) {
  auto impl = std::make_unique<Impl>();
  impl->onRedirect = std::move(onRedirect);
  impl->context = g_main_context_new();
  impl->loop = g_main_loop_new(impl->context, FALSE);

  // The server's sockets attach to the thread-default context at listen time: this one.
  g_main_context_push_thread_default(impl->context);
  impl->server = soup_server_new(nullptr, nullptr);
  // A null path registers the handler for every path; impl.get() stays valid because the Impl is
  // later handed over by pointer, never copied.
  soup_server_add_handler(impl->server, nullptr, Impl::handleRequest, impl.get(), nullptr);
  GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
  GError* error = nullptr;
  const gboolean listening = soup_server_listen(impl->server, address, static_cast<SoupServerListenOptions>(0), &error);
  g_object_unref(address);
  g_object_unref(loopback);
  g_main_context_pop_thread_default(impl->context);
  // On failure the unique_ptr releases server, loop and context; no thread exists yet, so the
  // destructor skips the stop.
  if (!listening) {
    std::string message = std::string("loopback bind failed: ") + error->message;
    g_error_free(error);
    return Error(ErrorKind::Io, std::move(message));
  }

  std::uint16_t port = 0;
  GSList* uris = soup_server_get_uris(impl->server);
  // Port 0 let the system choose; the first listening URI reports which, and a port still 0 means
  // none was reported.
  if (uris != nullptr) port = static_cast<std::uint16_t>(g_uri_get_port(static_cast<GUri*>(uris->data)));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  if (port == 0) return Error(ErrorKind::Io, "loopback bind failed: no port assigned");

  try {
    Impl* raw = impl.get();
    impl->thread = std::thread([raw] {
      g_main_context_push_thread_default(raw->context);
      g_main_loop_run(raw->loop);
      g_main_context_pop_thread_default(raw->context);
    });
  } catch (const std::system_error&) {
    return Error(ErrorKind::Failed, "failed to spawn thread");
  }
  return std::unique_ptr<LoopbackListener>(new LoopbackListener(std::move(impl), port));
}

}  // namespace orvane
