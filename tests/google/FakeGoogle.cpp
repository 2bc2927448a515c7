/*
 * Runs an in-process HTTP server on an IPv4 loopback port that stands in for Google's
 * authorization page, its token endpoint and the Drive v3 files API, backed by an in-memory list
 * of items. The server runs on its own thread with its own GLib main context. Each request becomes
 * a FakeRequest that is logged and answered by State::serve under one mutex, and the test-thread
 * setters and inspectors take that same mutex. serve first applies any injected failures, then
 * routes to the authorization, token or Drive handler, which hand out codes and tokens that later
 * requests must present. FollowingBrowser takes the place of the desktop browser by fetching the
 * sign-in URL on a thread of its own.
 */
#include "tests/google/FakeGoogle.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <thread>

#include "common/JsonText.h"
#include "google/DriveAuth.h"
#include "google/Pkce.h"
#include "platform/SoupHttpClient.h"

namespace orvane::test {

namespace {

// Used for case-insensitive header lookup; casting to unsigned char keeps tolower defined for
// bytes above 127.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Decodes form-urlencoded text: '+' becomes a space and '%' followed by two hex digits becomes
// that byte, so "a%2Fb+c" gives "a/b c". A '%' with fewer than two characters after it is copied
// as is.
std::string formDecode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out.push_back(' ');
    } else if (text[i] == '%' && i + 2 < text.size()) {
      out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Splits on '&' and then on the first '='. A field with no '=' maps to an empty value, a repeated
// key keeps its last value, and empty text gives an empty map. Both query strings and token
// request bodies pass through here.
std::map<std::string, std::string> parseForm(std::string_view text) {
  std::map<std::string, std::string> out;
  while (!text.empty()) {
    const size_t amp = text.find('&');
    const std::string_view field = text.substr(0, amp);
    const size_t eq = field.find('=');
    if (eq == std::string_view::npos) {
      out[formDecode(field)] = "";
    } else {
      out[formDecode(field.substr(0, eq))] = formDecode(field.substr(eq + 1));
    }
    if (amp == std::string_view::npos) break;
    text = text.substr(amp + 1);
  }
  return out;
}

// One term of a Drive search expression, in the forms the backend sends.
struct Term {
  // value holds the quoted operand; NotTrashed has none.
  enum Kind { NameIs, InParents, MimeIs, MimeIsNot, NotTrashed } kind;
  std::string value;
};

// Parses "term and term and ..." where a term is name = 'x', 'id' in parents, mimeType = 'x',
// mimeType != 'x' or trashed = false. Quoted strings take \' and \\ escapes. nullopt: not a form
// the fake knows, answered 400 as the service answers a bad query.
std::optional<std::vector<Term>> parseQuery(const std::string& q) {
  // The first pass splits q into tokens and remembers which ones came from quotes, so a quoted
  // and, name or parents is never read as a keyword.
  std::vector<std::string> tokens;
  std::vector<bool> quoted;
  size_t i = 0;
  while (i < q.size()) {
    if (q[i] == ' ') {
      ++i;
      continue;
    }
    if (q[i] == '\'') {
      std::string s;
      ++i;
      bool closed = false;
      while (i < q.size()) {
        // A backslash takes the next character literally, so 'a\'b' yields a'b.
        if (q[i] == '\\' && i + 1 < q.size()) {
          s.push_back(q[i + 1]);
          i += 2;
          continue;
        }
        if (q[i] == '\'') {
          closed = true;
          ++i;
          break;
        }
        // Reached only by a backslash that is the last character of q; that case and an unclosed
        // quote reject the whole query.
        if (q[i] == '\\') return std::nullopt;
        s.push_back(q[i++]);
      }
      if (!closed) return std::nullopt;
      tokens.push_back(s);
      quoted.push_back(true);
      continue;
    }
    // An unquoted token runs to the next space, so operators must be spaced: name='x' is a single
    // token and fails the grammar below.
    size_t j = i;
    while (j < q.size() && q[j] != ' ') ++j;
    tokens.push_back(q.substr(i, j - i));
    quoted.push_back(false);
    i = j;
  }
  // The second pass matches each term's three-token form in turn. For example, the tokens 'id-1',
  // in, parents, and, trashed, =, false give InParents id-1 and then NotTrashed.
  std::vector<Term> terms;
  size_t k = 0;
  auto word = [&](size_t at, const char* w) { return at < tokens.size() && !quoted[at] && tokens[at] == w; };
  auto str = [&](size_t at) { return at < tokens.size() && quoted[at]; };
  while (k < tokens.size()) {
    if (word(k, "name") && word(k + 1, "=") && str(k + 2)) {
      terms.push_back({Term::NameIs, tokens[k + 2]});
      k += 3;
    } else if (str(k) && word(k + 1, "in") && word(k + 2, "parents")) {
      terms.push_back({Term::InParents, tokens[k]});
      k += 3;
    } else if (word(k, "mimeType") && word(k + 1, "=") && str(k + 2)) {
      terms.push_back({Term::MimeIs, tokens[k + 2]});
      k += 3;
    } else if (word(k, "mimeType") && word(k + 1, "!=") && str(k + 2)) {
      terms.push_back({Term::MimeIsNot, tokens[k + 2]});
      k += 3;
    } else if (word(k, "trashed") && word(k + 1, "=") && word(k + 2, "false")) {
      terms.push_back({Term::NotTrashed, ""});
      k += 3;
    } else {
      return std::nullopt;
    }
    // Terms must be joined by an unquoted and; any other token between them rejects the query.
    if (k < tokens.size()) {
      if (!word(k, "and")) return std::nullopt;
      ++k;
    }
  }
  return terms;
}

// Every term must hold; an empty term list matches every item.
bool matches(const FakeDriveItem& item, const std::vector<Term>& terms) {
  for (const Term& t : terms) {
    switch (t.kind) {
      case Term::NameIs:
        if (item.name != t.value) return false;
        break;
      case Term::InParents:
        if (item.parent != t.value) return false;
        break;
      case Term::MimeIs:
        if (item.mimeType != t.value) return false;
        break;
      case Term::MimeIsNot:
        if (item.mimeType == t.value) return false;
        break;
      // Items carry no trashed flag, so this term filters nothing.
      case Term::NotTrashed:
        break;
    }
  }
  return true;
}

// "files(id,name)" → {"id", "name"}.
std::vector<std::string> requestedFields(const std::string& fields) {
  std::vector<std::string> out;
  const size_t open = fields.find('(');
  const size_t close = fields.rfind(')');
  // Without parentheses the fields parameter is ignored and id, name and mimeType are returned.
  if (open == std::string::npos || close == std::string::npos) return {"id", "name", "mimeType"};
  // The text between the first '(' and the last ')' is split on commas with no trimming. So
  // "files(id,md5Checksum,size)" gives three names, and "files()" gives one empty name that
  // itemJson ignores.
  std::string inner = fields.substr(open + 1, close - open - 1);
  size_t start = 0;
  while (start <= inner.size()) {
    const size_t comma = inner.find(',', start);
    out.push_back(inner.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

// As Drive: md5Checksum (lower-case hex MD5 of the content) and size (a decimal text) for stored
// files, neither for folders and the service's own document kinds, nor for a withheld item.
Json itemJson(const FakeDriveItem& item, const std::vector<std::string>& fields, bool withholdChecksum = false) {
  Json j = Json::object();
  // Items whose type starts with the Google-apps prefix count as not stored, so they get no
  // checksum or size.
  const bool stored = !item.mimeType.starts_with("application/vnd.google-apps.");
  for (const auto& f : fields) {
    if (f == "id") j["id"] = item.id;
    if (f == "name") j["name"] = item.name;
    if (f == "mimeType") j["mimeType"] = item.mimeType;
    if (f == "md5Checksum" && stored && !withholdChecksum) {
      // GLib returns a newly allocated hex string, which is freed right after it is copied into
      // the JSON.
      gchar* md5 = g_compute_checksum_for_data(G_CHECKSUM_MD5, reinterpret_cast<const guchar*>(item.content.data()),
                                               item.content.size());
      j["md5Checksum"] = std::string(md5);
      g_free(md5);
    }
    if (f == "size" && stored) j["size"] = std::to_string(item.content.size());
  }
  return j;
}

}  // namespace

// Header names compare case-insensitively; the first match wins, and a missing header gives an
// empty string.
std::string FakeRequest::header(const std::string& name) const {
  for (const auto& [k, v] : headers) {
    if (lower(k) == lower(name)) return v;
  }
  return {};
}

// An absent parameter reads as empty, so a caller that must tell absent from empty checks params
// directly, as the state echo does.
std::string FakeRequest::param(const std::string& name) const {
  const auto it = params.find(name);
  return it == params.end() ? std::string() : it->second;
}

// Both the metadata and the upload paths count as Drive traffic, for serve's routing and for
// driveRequests.
bool FakeRequest::isDrive() const { return path.starts_with("/drive/") || path.starts_with("/upload/"); }

struct FakeGoogle::State {
  // An injected answer. An empty method matches any method. pathPart matches a substring of the
  // path or of the q parameter. remaining counts the uses left, and body, when set, replaces the
  // default error JSON.
  struct Failure {
    std::string method;
    std::string pathPart;
    int status;
    int remaining;
    std::optional<std::string> body;
  };
  // A non-empty location turns the answer into a redirect with this status.
  struct Answer {
    int status = 200;
    std::string type = "application/json";
    std::string body;
    std::string location;
  };

  // The server, loop and context belong to the fake's own thread; handlers and timers run there.
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  SoupServer* server = nullptr;
  std::thread thread;
  std::uint16_t port = 0;

  // Guards every field below; it is taken by the server thread in handle and by each public method
  // on the test thread.
  mutable std::mutex mutex;
  std::string clientId = "test-client";
  std::string clientSecret;
  std::string scope = kDriveScope;
  int expiresIn = 3599;
  bool echoState = true;
  bool refuseConsent = false;
  unsigned latencyMs = 0;
  std::uint64_t counter = 0;
  std::map<std::string, std::pair<std::string, std::string>> codes;  // code → (challenge, redirect)
  // Only tokens listed here are accepted by the token and Drive handlers; the issue methods add to
  // these lists without a browser round trip.
  std::vector<std::string> refreshTokens;
  std::vector<std::string> accessTokens;
  std::vector<FakeDriveItem> items;
  std::set<std::string> checksumWithheld;
  std::vector<Failure> failures;
  std::vector<FakeRequest> log;
  int inFlight = 0;     // answers held back by the latency
  int maxInFlight = 0;  // since the log was cleared

  // One counter numbers codes, tokens and items alike, so ids never repeat within a fake: after
  // item id-1, the next access token is at-2.
  std::string nextId(const char* prefix) { return std::string(prefix) + std::to_string(++counter); }
  FakeDriveItem* find(const std::string& id) {
    for (auto& it : items) {
      if (it.id == id) return &it;
    }
    return nullptr;
  }
  static Answer json(int status, const Json& j) { return {status, "application/json", toCompactJson(j), {}}; }
  static Answer error(int status, const std::string& code, const std::string& description) {
    Json j = Json::object();
    j["error"] = code;
    if (!description.empty()) j["error_description"] = description;
    return json(status, j);
  }

  Answer serve(const FakeRequest& r);
  Answer serveAuthorization(const FakeRequest& r);
  Answer serveToken(const FakeRequest& r);
  Answer serveDrive(const FakeRequest& r);

  static void handle(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer data);
};

// Only the first matching failure applies. A count above zero is decremented and the entry erased
// when it reaches zero, so a count of 1 fails exactly one request. A zero count keeps failing
// every match until clearFailures. Status and body are copied first because the erase invalidates
// the iterator.
FakeGoogle::State::Answer FakeGoogle::State::serve(const FakeRequest& r) {
  for (auto it = failures.begin(); it != failures.end(); ++it) {
    if ((it->method.empty() || it->method == r.method) &&
        (r.path.find(it->pathPart) != std::string::npos || r.param("q").find(it->pathPart) != std::string::npos)) {
      const int status = it->status;
      const auto body = it->body;
      if (it->remaining > 0 && --it->remaining == 0) failures.erase(it);
      if (body) return {status, "application/json", *body, {}};
      return error(status, "injected", "");
    }
  }
  // Any other path answers 404.
  if (r.path == "/o/oauth2/v2/auth") return serveAuthorization(r);
  if (r.path == "/token") return serveToken(r);
  if (r.isDrive()) return serveDrive(r);
  return error(404, "not_found", "");
}

// Requires the configured client, response_type code and a PKCE S256 challenge. A bad request gets
// a 400 JSON error, not a redirect.
FakeGoogle::State::Answer FakeGoogle::State::serveAuthorization(const FakeRequest& r) {
  if (r.param("client_id") != clientId || r.param("code_challenge_method") != "S256" ||
      r.param("response_type") != "code" || r.param("code_challenge").empty()) {
    return error(400, "invalid_request", "bad authorization request");
  }
  // Refused consent redirects back with error=access_denied together with the state.
  if (refuseConsent) {
    return {302, "text/html", "",
            r.param("redirect_uri") + "/?error=access_denied&state=" + encodeUriComponent(r.param("state"))};
  }
  // Each code records its challenge and redirect_uri so the token exchange can check both.
  const std::string code = "4/" + nextId("code-");
  codes[code] = {r.param("code_challenge"), r.param("redirect_uri")};
  std::string location = r.param("redirect_uri") + "/?";
  // state comes first, and only when echoing is on and the request carried one, even an empty one;
  // turning echoState off lets a test see a redirect with no state.
  if (echoState && r.params.contains("state")) location += "state=" + encodeUriComponent(r.param("state")) + "&";
  location += "code=" + encodeUriComponent(code) + "&scope=" + encodeUriComponent(scope);
  return {302, "text/html", "", location};
}

FakeGoogle::State::Answer FakeGoogle::State::serveToken(const FakeRequest& r) {
  if (r.method != "POST" || r.header("Content-Type") != "application/x-www-form-urlencoded") {
    return error(400, "invalid_request", "bad token request");
  }
  const auto form = parseForm(r.body);
  auto field = [&](const char* k) {
    const auto it = form.find(k);
    return it == form.end() ? std::string() : it->second;
  };
  if (field("client_id") != clientId) return error(401, "invalid_client", "The OAuth client was not found.");
  // With no configured secret, the request must not send client_secret at all; with one, the sent
  // secret must match.
  if (clientSecret.empty() ? form.contains("client_secret") : field("client_secret") != clientSecret) {
    return error(401, "invalid_client", "Unauthorized");
  }
  Json answer = Json::object();
  // The access token id is drawn before the grant type is checked, so a failed request still
  // advances the counter.
  const std::string access = nextId("at-");
  if (field("grant_type") == "authorization_code") {
    const auto it = codes.find(field("code"));
    if (it == codes.end()) return error(400, "invalid_grant", "Malformed auth code.");
    const auto [challenge, redirect] = it->second;
    // The code is erased before the verifier and redirect checks, so each code is single-use even
    // when the exchange fails.
    codes.erase(it);
    if (codeChallenge(field("code_verifier")) != challenge)
      return error(400, "invalid_grant", "Invalid code verifier.");
    if (field("redirect_uri") != redirect) return error(400, "redirect_uri_mismatch", "Bad Request");
    const std::string refresh = nextId("rt-");
    refreshTokens.push_back(refresh);
    answer["access_token"] = access;
    answer["expires_in"] = expiresIn;
    answer["refresh_token"] = refresh;
  } else if (field("grant_type") == "refresh_token") {
    // A refresh grant only needs a known refresh token. It returns no new refresh token, and
    // refresh tokens are never removed from the list.
    if (std::find(refreshTokens.begin(), refreshTokens.end(), field("refresh_token")) == refreshTokens.end()) {
      return error(400, "invalid_grant", "Token has been expired or revoked.");
    }
    answer["access_token"] = access;
    answer["expires_in"] = expiresIn;
  } else {
    return error(400, "unsupported_grant_type", "");
  }
  // An empty scope set through setScope leaves scope out of the answer.
  if (!scope.empty()) answer["scope"] = scope;
  answer["token_type"] = "Bearer";
  // A new access token becomes valid for Drive calls only after a successful grant.
  accessTokens.push_back(access);
  return json(200, answer);
}

FakeGoogle::State::Answer FakeGoogle::State::serveDrive(const FakeRequest& r) {
  // Drive calls need "Bearer " (seven characters) followed by an access token that was issued and
  // not revoked.
  const std::string auth = r.header("Authorization");
  if (!auth.starts_with("Bearer ") ||
      std::find(accessTokens.begin(), accessTokens.end(), auth.substr(7)) == accessTokens.end()) {
    return error(401, "unauthorized", "Invalid Credentials");
  }
  const bool upload = r.path.starts_with("/upload/drive/v3/files");
  const std::string base = upload ? "/upload/drive/v3/files" : "/drive/v3/files";
  if (!r.path.starts_with(base)) return error(404, "notFound", "");
  // The rest of the path is the file id, so /drive/v3/files/id-4 gives id-4; an empty id means the
  // collection.
  std::string id = r.path.substr(base.size());
  if (!id.empty() && id[0] == '/') id = id.substr(1);

  // Listing. An unknown query form gets 400. Matches keep insertion order unless orderBy is name.
  // Results are cut to pageSize, or to 100 when no pageSize is given, and no page token is
  // offered.
  if (!upload && id.empty() && r.method == "GET") {
    auto terms = parseQuery(r.param("q"));
    if (!terms) return error(400, "invalidQuery", "Invalid Value");
    std::vector<FakeDriveItem> found;
    for (const auto& it : items) {
      if (matches(it, *terms)) found.push_back(it);
    }
    if (r.param("orderBy") == "name") {
      std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    }
    if (!r.param("pageSize").empty()) {
      const size_t size = std::stoul(r.param("pageSize"));
      if (found.size() > size) found.resize(size);
    } else if (found.size() > 100) {
      found.resize(100);
    }
    const auto fields = requestedFields(r.param("fields"));
    Json files = Json::array();
    for (const auto& it : found) files.push_back(itemJson(it, fields, checksumWithheld.contains(it.id)));
    Json answer = Json::object();
    answer["files"] = files;
    return json(200, answer);
  }
  // Metadata-only create, as used for folders: the parent defaults to root, the type to
  // octet-stream, the content is empty, and only the first listed parent is kept.
  if (!upload && id.empty() && r.method == "POST") {
    auto meta = parseJson(r.body);
    if (!meta || !meta->is_object() || r.header("Content-Type") != "application/json") {
      return error(400, "badRequest", "");
    }
    FakeDriveItem item{nextId("id-"), meta->value("name", ""), "root",
                       meta->value("mimeType", "application/octet-stream"), ""};
    if (meta->contains("parents")) item.parent = (*meta)["parents"].at(0).get<std::string>();
    items.push_back(item);
    return json(200, itemJson(item, {"id", "name", "mimeType"}));
  }
  // Multipart create. The boundary comes from Content-Type, and the body must start with it and
  // end with its closing form. The content is whatever lies between the second blank line and the
  // last closing boundary.
  if (upload && id.empty() && r.method == "POST") {
    if (r.param("uploadType") != "multipart") return error(400, "badRequest", "");
    const std::string type = r.header("Content-Type");
    const std::string prefix = "multipart/related; boundary=";
    if (!type.starts_with(prefix)) return error(400, "badRequest", "");
    const std::string boundary = "--" + type.substr(prefix.size());
    // Two parts: metadata JSON, then the content; each after its headers and an empty line.
    const size_t p1 = r.body.find("\r\n\r\n");
    const size_t p1End = r.body.find("\r\n" + boundary, p1);
    const size_t p2 = r.body.find("\r\n\r\n", p1End + 2);
    const size_t p2End = r.body.rfind("\r\n" + boundary + "--");
    if (!r.body.starts_with(boundary + "\r\n") || p1 == std::string::npos || p1End == std::string::npos ||
        p2 == std::string::npos || p2End == std::string::npos || p2End < p2 || !r.body.ends_with(boundary + "--")) {
      return error(400, "badMultipart", "");
    }
    auto meta = parseJson(r.body.substr(p1 + 4, p1End - p1 - 4));
    if (!meta || !meta->is_object()) return error(400, "badMultipart", "");
    // Uploaded items are always typed application/json, whatever the metadata says.
    FakeDriveItem item{nextId("id-"), meta->value("name", ""), "root", "application/json",
                       r.body.substr(p2 + 4, p2End - p2 - 4)};
    if (meta->contains("parents")) item.parent = (*meta)["parents"].at(0).get<std::string>();
    items.push_back(item);
    // The fields parameter is wrapped as files(...) to reuse requestedFields; with no fields it
    // yields one empty name, so the answer is an empty object.
    return json(200, itemJson(item, requestedFields("files(" + r.param("fields") + ")")));
  }
  // Every remaining route addresses a single item; an unknown id answers 404.
  FakeDriveItem* item = find(id);
  if (item == nullptr) return error(404, "notFound", "File not found: " + id);
  // A media update replaces the content in place and keeps the name, parent and type.
  if (upload && r.method == "PATCH") {
    if (r.param("uploadType") != "media") return error(400, "badRequest", "");
    item->content = r.body;
    return json(200, itemJson(*item, {"id", "name", "mimeType"}));
  }
  // A download returns the raw content with a JSON type whatever the item's type; folders answer
  // 403.
  if (!upload && r.method == "GET" && r.param("alt") == "media") {
    if (item->mimeType == kDriveFolderType) return error(403, "fileNotDownloadable", "");
    return {200, "application/json", item->content, {}};
  }
  // Delete removes the item and every descendant. doomed grows breadth-first while k walks it, so
  // folder id-1 holding id-2 holding id-3 collects all three before the single erase.
  if (!upload && r.method == "DELETE") {
    std::vector<std::string> doomed{id};
    for (size_t k = 0; k < doomed.size(); ++k) {
      for (const auto& it : items) {
        if (it.parent == doomed[k]) doomed.push_back(it.id);
      }
    }
    std::erase_if(
        items, [&](const FakeDriveItem& it) { return std::find(doomed.begin(), doomed.end(), it.id) != doomed.end(); });
    return {204, "", "", {}};
  }
  return error(400, "badRequest", "");
}

// Runs on the fake's thread for each request: it copies the method, path, query, headers and body
// into a FakeRequest, then logs and serves it under the mutex.
void FakeGoogle::State::handle(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer data) {
  auto* state = static_cast<State*>(data);
  FakeRequest r;
  r.method = soup_server_message_get_method(message);
  GUri* uri = soup_server_message_get_uri(message);
  r.path = g_uri_get_path(uri);
  if (const char* q = g_uri_get_query(uri)) r.rawQuery = q;
  r.params = parseForm(r.rawQuery);
  SoupMessageHeadersIter iter;
  soup_message_headers_iter_init(&iter, soup_server_message_get_request_headers(message));
  const char* name = nullptr;
  const char* value = nullptr;
  while (soup_message_headers_iter_next(&iter, &name, &value)) r.headers.emplace_back(name, value);
  SoupMessageBody* body = soup_server_message_get_request_body(message);
  if (body != nullptr && body->data != nullptr) r.body.assign(body->data, static_cast<size_t>(body->length));

  Answer answer;
  unsigned latency = 0;
  {
    std::lock_guard lock(state->mutex);
    state->log.push_back(r);
    answer = state->serve(r);
    latency = state->latencyMs;
    // inFlight counts answers still held back by a timer, and maxInFlight keeps the peak.
    if (latency > 0) state->maxInFlight = std::max(state->maxInFlight, ++state->inFlight);
  }
  // respond captures the answer by value so it can outlive this call when the answer is delayed.
  auto respond = [message, answer] {
    if (!answer.location.empty()) {
      // set_redirect sets both the status and the Location header.
      soup_server_message_set_redirect(message, static_cast<guint>(answer.status), answer.location.c_str());
      return;
    }
    soup_server_message_set_status(message, static_cast<guint>(answer.status), nullptr);
    if (!answer.type.empty()) {
      soup_server_message_set_response(message, answer.type.c_str(), SOUP_MEMORY_COPY, answer.body.data(),
                                       answer.body.size());
    }
  };
  if (latency == 0) {
    respond();
    return;
  }
  // Latency without blocking the other requests: pause the message and answer from a timer.
  soup_server_message_pause(message);
  g_object_ref(message);
  // The callback lives on the heap because the timer outlives this call; the destroy notify passed
  // below deletes it once the source is removed.
  auto* later = new std::function<void()>([state, message, respond] {
    {
      std::lock_guard lock(state->mutex);
      --state->inFlight;
    }
    respond();
    soup_server_message_unpause(message);
    g_object_unref(message);
  });
  GSource* timer = g_timeout_source_new(latency);
  g_source_set_callback(
      timer,
      [](gpointer p) {
        (*static_cast<std::function<void()>*>(p))();
        return G_SOURCE_REMOVE;
      },
      later, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
  // Attached to the fake's own context so the timer fires on the server thread; the context keeps
  // the source alive after the unref.
  g_source_attach(timer, state->context);
  g_source_unref(timer);
}

// Creates the server with its own context pushed as the thread default, so its listening sources
// attach there. That context is then handed to a new thread, which runs the loop until the
// destructor quits it.
FakeGoogle::FakeGoogle() : state_(std::make_unique<State>()) {
  State* s = state_.get();
  s->context = g_main_context_new();
  s->loop = g_main_loop_new(s->context, FALSE);
  g_main_context_push_thread_default(s->context);
  s->server = soup_server_new(nullptr, nullptr);
  soup_server_add_handler(s->server, nullptr, State::handle, s, nullptr);
  GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  // Port 0 lets the system pick a free loopback port, which is read back from the server's URIs
  // below.
  GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
  GError* error = nullptr;
  if (!soup_server_listen(s->server, address, static_cast<SoupServerListenOptions>(0), &error)) {
    // g_error aborts the process, so a fake that cannot listen stops the test run.
    g_error("fake Google: %s", error->message);
  }
  g_object_unref(address);
  g_object_unref(loopback);
  g_main_context_pop_thread_default(s->context);
  GSList* uris = soup_server_get_uris(s->server);
  s->port = static_cast<std::uint16_t>(g_uri_get_port(static_cast<GUri*>(uris->data)));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  s->thread = std::thread([s] {
    g_main_context_push_thread_default(s->context);
    g_main_loop_run(s->loop);
    g_main_context_pop_thread_default(s->context);
  });
}

// The quit runs through an idle source on the fake's context, so it happens on the server thread.
// Only after the join is the server torn down here, with the context pushed and its pending
// sources drained.
FakeGoogle::~FakeGoogle() {
  State* s = state_.get();
  GSource* stop = g_idle_source_new();
  g_source_set_callback(
      stop,
      [](gpointer l) {
        g_main_loop_quit(static_cast<GMainLoop*>(l));
        return G_SOURCE_REMOVE;
      },
      s->loop, nullptr);
  g_source_attach(stop, s->context);
  g_source_unref(stop);
  s->thread.join();
  g_main_context_push_thread_default(s->context);
  soup_server_disconnect(s->server);
  g_object_unref(s->server);
  while (g_main_context_iteration(s->context, FALSE)) {
  }
  g_main_context_pop_thread_default(s->context);
  g_main_loop_unref(s->loop);
  g_main_context_unref(s->context);
}

std::string FakeGoogle::baseUrl() const { return "http://127.0.0.1:" + std::to_string(state_->port); }

void FakeGoogle::setClient(std::string clientId, std::string clientSecret) {
  std::lock_guard lock(state_->mutex);
  state_->clientId = std::move(clientId);
  state_->clientSecret = std::move(clientSecret);
}
void FakeGoogle::setScope(std::string scope) {
  std::lock_guard lock(state_->mutex);
  state_->scope = std::move(scope);
}
void FakeGoogle::setExpiresIn(int seconds) {
  std::lock_guard lock(state_->mutex);
  state_->expiresIn = seconds;
}
void FakeGoogle::setRefuseConsent(bool refuse) {
  std::lock_guard lock(state_->mutex);
  state_->refuseConsent = refuse;
}
void FakeGoogle::setEchoState(bool echo) {
  std::lock_guard lock(state_->mutex);
  state_->echoState = echo;
}
// Mints a refresh token the token endpoint will accept, letting a test seed a credential store as
// if an earlier run had signed in.
std::string FakeGoogle::issueRefreshToken() {
  std::lock_guard lock(state_->mutex);
  state_->refreshTokens.push_back(state_->nextId("rt-"));
  return state_->refreshTokens.back();
}
// Mints an access token that is valid for Drive calls at once; the fake never expires it.
std::string FakeGoogle::issueAccessToken() {
  std::lock_guard lock(state_->mutex);
  state_->accessTokens.push_back(state_->nextId("at-"));
  return state_->accessTokens.back();
}
// Every Drive call then answers 401 until the token endpoint issues a new access token.
void FakeGoogle::revokeAccessTokens() {
  std::lock_guard lock(state_->mutex);
  state_->accessTokens.clear();
}
// Appends a folder with a fresh id; the parent id is not checked to exist.
std::string FakeGoogle::addFolder(const std::string& parent, const std::string& name) {
  std::lock_guard lock(state_->mutex);
  state_->items.push_back({state_->nextId("id-"), name, parent, kDriveFolderType, ""});
  return state_->items.back().id;
}
std::string FakeGoogle::addFile(const std::string& parent, const std::string& name, const std::string& content,
                                const std::string& mimeType) {
  std::lock_guard lock(state_->mutex);
  state_->items.push_back({state_->nextId("id-"), name, parent, mimeType, content});
  return state_->items.back().id;
}
// Removes only that item; its children stay, unlike with the Drive DELETE route.
void FakeGoogle::removeItem(const std::string& id) {
  std::lock_guard lock(state_->mutex);
  std::erase_if(state_->items, [&](const FakeDriveItem& it) { return it.id == id; });
}
void FakeGoogle::setContent(const std::string& id, const std::string& content) {
  std::lock_guard lock(state_->mutex);
  // An unknown id is ignored.
  if (FakeDriveItem* item = state_->find(id)) item->content = content;
}
// Only listings consult the withheld set; a multipart create answer still carries the checksum
// when one is asked for.
void FakeGoogle::withholdChecksum(const std::string& id) {
  std::lock_guard lock(state_->mutex);
  state_->checksumWithheld.insert(id);
}
std::optional<FakeDriveItem> FakeGoogle::item(const std::string& id) const {
  std::lock_guard lock(state_->mutex);
  for (const auto& it : state_->items) {
    if (it.id == id) return it;
  }
  return std::nullopt;
}
std::vector<FakeDriveItem> FakeGoogle::childrenOf(const std::string& parent) const {
  std::lock_guard lock(state_->mutex);
  std::vector<FakeDriveItem> out;
  for (const auto& it : state_->items) {
    if (it.parent == parent) out.push_back(it);
  }
  return out;
}
// Walks a slash-separated path from parent one name at a time, taking the first child with that
// name. For example, cycles/2027-01.json finds cycles under parent, then the file under cycles.
// Each step locks through childrenOf, and an empty segment looks for a child with an empty name.
std::optional<FakeDriveItem> FakeGoogle::itemAt(const std::string& parent, const std::string& path) const {
  std::string current = parent;
  std::optional<FakeDriveItem> found;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t slash = path.find('/', start);
    const std::string name = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    found.reset();
    for (const auto& it : childrenOf(current)) {
      if (it.name == name) {
        found = it;
        break;
      }
    }
    if (!found) return std::nullopt;
    current = found->id;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return found;
}
// count is how many matching requests fail (see serve for zero). pathPart also matches inside a
// Drive query, so a file name can target a single search.
void FakeGoogle::failRequests(std::string method, std::string pathPart, int status, int count,
                              std::optional<std::string> body) {
  std::lock_guard lock(state_->mutex);
  state_->failures.push_back({std::move(method), std::move(pathPart), status, count, std::move(body)});
}
void FakeGoogle::clearFailures() {
  std::lock_guard lock(state_->mutex);
  state_->failures.clear();
}
void FakeGoogle::setLatencyMs(unsigned ms) {
  std::lock_guard lock(state_->mutex);
  state_->latencyMs = ms;
}
// Returns a copy of the log, so it can be read while the server keeps answering.
std::vector<FakeRequest> FakeGoogle::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->log;
}
std::vector<FakeRequest> FakeGoogle::driveRequests() const {
  std::vector<FakeRequest> out;
  for (auto& r : requests()) {
    if (r.isDrive()) out.push_back(r);
  }
  return out;
}
void FakeGoogle::clearRequests() {
  std::lock_guard lock(state_->mutex);
  state_->log.clear();
  // The peak restarts from the answers still pending rather than from zero.
  state_->maxInFlight = state_->inFlight;
}

int FakeGoogle::maxInFlight() const {
  std::lock_guard lock(state_->mutex);
  return state_->maxInFlight;
}

// Joins every follower thread, so none outlives the browser.
FollowingBrowser::~FollowingBrowser() { join(); }

// Every URL is recorded, even when a configured failure makes the open fail. When following, a
// separate thread fetches the URL and the call returns at once, which leaves the caller's loop
// free to receive the code.
Status FollowingBrowser::open(const std::string& url) {
  std::lock_guard lock(mutex_);
  opened_.push_back(url);
  if (failure_) return Error(ErrorKind::Failed, *failure_);
  if (follow_) {
    threads_.emplace_back([url] {
      // The session follows the redirect to the loopback listener, as a browser does.
      SoupHttpClient browser;
      (void)browser.request({"GET", url, {}, {}});
    });
  }
  return Status::success();
}

std::vector<std::string> FollowingBrowser::opened() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

// Threads are swapped out under the lock and joined outside it, so an open on another thread
// cannot block on the join; threads started after the swap wait for a later join.
void FollowingBrowser::join() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    threads.swap(threads_);
  }
  for (auto& t : threads) t.join();
}

}  // namespace orvane::test
