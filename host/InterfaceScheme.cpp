/*
 * Serves the interface to the web view through a private URL scheme. Each request is resolved
 * against the InterfaceFiles given at registration, then unpacked and answered on the main thread
 * with a 200 response, or failed with the error's message. isInterfaceUri lets navigation code
 * tell the scheme's own pages from any other.
 */
#include "host/InterfaceScheme.h"

#include <libsoup/soup.h>

#include <cstring>
#include <string>

#include "host/HostConfig.h"
#include "host/StartupMoments.h"

namespace orvane {

namespace {

void serveRequest(WebKitURISchemeRequest* request, gpointer data) {
  // The registration passes the InterfaceFiles as the callback's user data; it is only read here.
  const auto* files = static_cast<const InterfaceFiles*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  // Only the start page gets its own start-up moment; every other file is noted under one shared
  // name.
  startup::note(path != nullptr && std::strcmp(path, "/index.html") == 0 ? "host:index asked" : "host:file asked");
  // A request without a path is treated as an empty one, which resolve maps to "/index.html".
  const EmbeddedFile* file = files->resolve(path != nullptr ? path : "");
  Result<std::string> bytes =
      file != nullptr ? decompress(*file) : Result<std::string>(Error(ErrorKind::NotFound, "no /index.html"));
  if (!bytes.ok()) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, bytes.error().message.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }

  const std::string mediaType(mediaTypeFor(file->path));
  // The decompressed text moves to the heap, and the GBytes frees it through its free function.
  // The body therefore stays valid for as long as the response's stream reads from it, even after
  // this function returns.
  auto* owned = new std::string(std::move(bytes).value());
  GBytes* body = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response, mediaType.c_str());
  // Deliberately no Content-Security-Policy: the interface is served without one.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The media type is given both to the response and as an explicit header, beside a no-cache
  // rule.
  soup_message_headers_append(headers, "Content-Type", mediaType.c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  // Drops this function's own references once the response has been handed to the request.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(body);
}

}  // namespace

void registerInterfaceScheme(WebKitWebContext* context, const InterfaceFiles& files) {
  // The destroy notify is null, so the scheme never frees the InterfaceFiles; the caller keeps
  // ownership.
  webkit_web_context_register_uri_scheme(context, host::kScheme, serveRequest, const_cast<InterfaceFiles*>(&files),
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, host::kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, host::kScheme);
}

bool isInterfaceUri(const char* uri) {
  if (uri == nullptr) return false;
  const std::size_t n = std::strlen(host::kScheme);
  return std::strncmp(uri, host::kScheme, n) == 0 && std::strncmp(uri + n, "://", 3) == 0;
}

}  // namespace orvane
