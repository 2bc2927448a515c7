/*
 * Implements the vault's storage on Google Drive through the Drive v3 file API, addressing files
 * by slash-separated paths under one vault folder. Paths resolve to Drive ids through searches
 * whose results fill folderIds_ and fileIds_, which later writes and reads reuse to skip lookups.
 * Every request carries the access token from DriveAuth, and a 401 is retried once with a fresh
 * token. Text downloaded or written is kept in held_ by file id with its MD5, so readAllFlat
 * downloads only the files whose listed checksum differs. Listing the vault also refreshes the id
 * caches.
 */
#include "google/GoogleDriveBackend.h"

#include <openssl/evp.h>

#include <algorithm>

#include "common/BuildSettings.h"
#include "common/JsonMember.h"
#include "common/JsonText.h"

namespace orvane {

namespace {

// "cycles/a.json" splits into {"cycles", "a.json"}; "plan.json" has no slash and splits into {"",
// "plan.json"}, the empty directory being the vault folder itself.
std::pair<std::string, std::string> splitPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

// Each value goes through driveQuoted, so a quote in a user's folder name cannot end the string
// early in the query.
std::string folderSearch(const std::string& name, const std::string& parentId) {
  return "name = " + driveQuoted(name) + " and " + driveQuoted(parentId) +
         " in parents and mimeType = " + driveQuoted(kDriveFolderType) + " and trashed = false";
}

std::string itemSearch(const std::string& name, const std::string& folderId) {
  return "name = " + driveQuoted(name) + " and " + driveQuoted(folderId) + " in parents and trashed = false";
}

std::string filesInFolderSearch(const std::string& folderId) {
  return driveQuoted(folderId) + " in parents and trashed = false and mimeType != " + driveQuoted(kDriveFolderType);
}

std::string childrenSearch(const std::string& folderId) {
  return driveQuoted(folderId) + " in parents and trashed = false";
}

std::string subFolderSearch(const std::string& parentId) {
  return driveQuoted(parentId) + " in parents and mimeType = " + driveQuoted(kDriveFolderType) + " and trashed = false";
}

// One place maps a failed answer to an error; the message names what was asked, never a token.
Error statusError(const HttpResponse& response, const std::string& what) {
  const std::string status = std::to_string(response.status);
  // 401 and 403 both map to ErrorKind::Unauthorized; any other status, for example 500, becomes a
  // Network error carrying the status number.
  if (response.status == 401 || response.status == 403) {
    return Error(ErrorKind::Unauthorized, "Google Drive a refusé l'accès (" + status + ") : " + what + ".");
  }
  return Error(ErrorKind::Network, "Google Drive a répondu " + status + " : " + what + ".");
}

Error unreadable(const std::string& what) {
  return Error(ErrorKind::Network, "Réponse illisible de Google Drive : " + what + ".");
}

std::string quotedName(const std::string& name) { return "« " + name + " »"; }

HttpRequest withBearer(HttpRequest request, const std::string& token) {
  // The header is inserted at the front of a copy; the caller's request keeps no token, which lets
  // a retry add a new one.
  request.headers.insert(request.headers.begin(), {"Authorization", "Bearer " + token});
  return request;
}

// Sends `request` with the current access token. A token that Google rejects (401) before its
// cached expiry (revoked, rotated) is dropped and the request sent once more with a new one.
Result<HttpResponse> sendAuthorized(DriveAuth& auth, HttpClient& http, const HttpRequest& request) {
  for (int attempt = 0;; ++attempt) {
    auto token = auth.getAccessToken();
    if (!token) return token.error();
    auto response = http.request(withBearer(request, *token));
    // Only the first attempt is retried: a second 401 is returned as the response and becomes a
    // status error for the caller.
    if (attempt == 0 && response && response->status == 401) {
      auth.forgetAccessToken(*token);
      continue;
    }
    return response;
  }
}

bool isVaultFormatFile(const std::string& path) {
  for (std::string_view name : kVaultRootFiles) {
    if (path == name) return true;
  }
  constexpr std::string_view kCycles = "cycles/";
  // "cycles/x.json" matches, while "cycles/x.txt" and "cycles/" alone do not.
  return path.starts_with(kCycles) && path.ends_with(".json");
}

std::optional<std::string> idOf(const Json& json) {
  if (!json.is_object()) return std::nullopt;
  const auto it = json.find("id");
  // An empty id is treated as a missing one, so callers never build a "/files/" address without an
  // id.
  if (it == json.end() || !it->is_string() || it->get<std::string>().empty()) return std::nullopt;
  return it->get<std::string>();
}

const Json* filesOf(const Json& json) {
  if (!json.is_object()) return nullptr;
  const auto it = json.find("files");
  if (it == json.end() || !it->is_array()) return nullptr;
  return &*it;
}

}  // namespace

DriveEndpoints DriveEndpoints::fromBuild() { return {build::kGoogleDriveApiUrl, build::kGoogleDriveUploadUrl}; }

// "it's" becomes 'it\'s'; a backslash is escaped the same way.
std::string driveQuoted(std::string_view text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('\'');
  return out;
}

std::string driveMd5(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // Each digest byte becomes two lowercase hex digits, high nibble first (0xA7 gives "a7"), so an
  // MD5 yields 32 characters, the form Drive reports in md5Checksum.
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * length);
  for (unsigned int i = 0; i < length; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 0xF]);
  }
  return out;
}

// Two parts: the JSON metadata naming the file and its parent, then the content, closed by the
// boundary followed by "--".
std::string driveMultipartBody(const std::string& name, const std::string& parentId, const std::string& text) {
  Json meta = Json::object();
  meta["name"] = name;
  meta["parents"] = Json::array({parentId});
  const std::string boundary = kDriveMultipartBoundary;
  return "--" + boundary + "\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n" + toCompactJson(meta) +
         "\r\n--" + boundary + "\r\nContent-Type: application/json\r\n\r\n" + text + "\r\n--" + boundary + "--";
}

GoogleDriveBackend::GoogleDriveBackend(DriveAuth& auth, HttpClient& http, std::string vaultFolderId,
                                       DriveEndpoints endpoints)
    : auth_(auth), http_(http), endpoints_(std::move(endpoints)) {
  // The empty path is seeded with the vault folder, which ends the recursion in folderId.
  folderIds_.emplace("", std::move(vaultFolderId));
}

Result<HttpResponse> GoogleDriveBackend::send(HttpRequest request) { return sendAuthorized(auth_, http_, request); }

Result<std::vector<Result<HttpResponse>>> GoogleDriveBackend::sendAll(const std::vector<HttpRequest>& requests) {
  // One token serves the whole batch; only the requests answered 401 are resent, once, with a new
  // token, and their answers replace the refused ones in place.
  auto token = auth_.getAccessToken();
  if (!token) return token.error();
  std::vector<HttpRequest> sent;
  sent.reserve(requests.size());
  for (const HttpRequest& request : requests) sent.push_back(withBearer(request, *token));
  auto answers = http_.requestAll(sent);
  std::vector<size_t> refused;
  for (size_t k = 0; k < answers.size(); ++k) {
    if (answers[k] && answers[k]->status == 401) refused.push_back(k);
  }
  if (!refused.empty()) {
    auth_.forgetAccessToken(*token);
    token = auth_.getAccessToken();
    if (!token) return token.error();
    std::vector<HttpRequest> again;
    for (size_t k : refused) again.push_back(withBearer(requests[k], *token));
    auto retried = http_.requestAll(again);
    for (size_t k = 0; k < refused.size(); ++k) answers[refused[k]] = std::move(retried[k]);
  }
  return answers;
}

void GoogleDriveBackend::hold(const std::string& id, std::string text) {
  // Keyed by Drive id rather than path, so a file listed under a cached id can be matched to its
  // held text.
  Held& held = held_[id];
  held.md5 = driveMd5(text);
  held.text = std::move(text);
}

Result<std::optional<std::string>> GoogleDriveBackend::findFirst(const std::string& query, const std::string& what) {
  auto response =
      send({"GET", endpoints_.apiUrl + "/files?q=" + encodeUriComponent(query) + "&fields=files(id,name)", {}, {}});
  if (!response) return response.error();
  if (!response->success()) return statusError(*response, what);
  auto json = parseJson(response->body);
  if (!json) return unreadable(what);
  const Json* files = filesOf(*json);
  if (files == nullptr || files->empty()) return std::optional<std::string>();
  // Only the first match counts; a first item without a readable id reads as not found.
  return idOf(files->front());
}

// Resolves a path one level at a time: "cycles/x" asks for "cycles", which asks for "", found in
// the cache; each level is searched and, when create is set, made.
Result<std::optional<std::string>> GoogleDriveBackend::folderId(const std::string& path, bool create) {
  if (const auto it = folderIds_.find(path); it != folderIds_.end()) return std::optional<std::string>(it->second);
  const auto [dir, name] = splitPath(path);
  auto parent = folderId(dir, create);
  // An error or a missing parent is passed on as it stands; with create false a missing folder is
  // nullopt and nothing is cached, so a later call searches again.
  if (!parent || !*parent) return parent;
  const std::string what = "recherche du dossier " + quotedName(path);
  auto found = findFirst(folderSearch(name, **parent), what);
  if (!found) return found;
  std::optional<std::string> id = *found;
  if (!id && create) {
    Json body = Json::object();
    body["name"] = name;
    body["parents"] = Json::array({**parent});
    body["mimeType"] = kDriveFolderType;
    const std::string createWhat = "création du dossier " + quotedName(path);
    auto response =
        send({"POST", endpoints_.apiUrl + "/files", {{"Content-Type", "application/json"}}, toCompactJson(body)});
    if (!response) return response.error();
    if (!response->success()) return statusError(*response, createWhat);
    auto json = parseJson(response->body);
    if (!json) return unreadable(createWhat);
    id = idOf(*json);
    if (!id) return unreadable(createWhat);
  }
  // Only found or created ids are cached; a missing folder leaves no entry.
  if (id) folderIds_[path] = *id;
  return id;
}

// Finds the file (or a folder of that name); `create` makes missing folders on the way, never the
// file itself.
Result<std::optional<std::string>> GoogleDriveBackend::fileId(const std::string& path, bool create) {
  if (const auto it = fileIds_.find(path); it != fileIds_.end()) return std::optional<std::string>(it->second);
  const auto [dir, name] = splitPath(path);
  auto folder = folderId(dir, create);
  if (!folder || !*folder) return folder;
  auto found = findFirst(itemSearch(name, **folder), "recherche du fichier " + quotedName(path));
  if (!found) return found;
  // As with folders, only a found id is cached; an absent file leaves no entry and is searched
  // again next time.
  if (*found) fileIds_[path] = **found;
  return found;
}

Result<std::vector<GoogleDriveBackend::Item>> GoogleDriveBackend::children(const std::string& id,
                                                                           const std::string& what) {
  // A single request with pageSize=1000, asking also for each item's type and checksum, which
  // listVault and readAllFlat rely on.
  auto response = send({"GET",
                        endpoints_.apiUrl + "/files?q=" + encodeUriComponent(childrenSearch(id)) +
                            "&fields=files(id,name,mimeType,md5Checksum,size)&pageSize=1000",
                        {},
                        {}});
  if (!response) return response.error();
  if (!response->success()) return statusError(*response, what);
  auto json = parseJson(response->body);
  if (!json) return unreadable(what);
  std::vector<Item> items;
  if (const Json* files = filesOf(*json)) {
    for (const Json& f : *files) {
      if (!f.is_object()) continue;
      items.push_back(
          {textMember(f, "id"), textMember(f, "name"), textMember(f, "mimeType"), textMember(f, "md5Checksum")});
    }
  }
  return items;
}

Result<bool> GoogleDriveBackend::exists(const std::string& path) {
  auto id = fileId(path, false);
  if (!id) return id.error();
  return id->has_value();
}

Result<std::optional<std::string>> GoogleDriveBackend::read(const std::string& path) {
  auto id = fileId(path, false);
  if (!id || !*id) return id;
  auto response = send({"GET", endpoints_.apiUrl + "/files/" + **id + "?alt=media", {}, {}});
  if (!response) return response.error();
  // A 404 reads as an absent file, the same answer as a failed lookup.
  if (response->status == 404) return std::optional<std::string>();
  if (!response->success()) return statusError(*response, "lecture de " + quotedName(path));
  // The downloaded text is held under its id, so a later readAllFlat can skip the download when
  // Drive's checksum still matches.
  hold(**id, response->body);
  return std::optional<std::string>(std::move(response->body));
}

Status GoogleDriveBackend::write(const std::string& path, const std::string& text) {
  bool staleIdDropped = false;
  Status status = writeOnce(path, text, staleIdDropped);
  // A cached id that no longer exists (another device deleted the file while this backend
  // lived) is dropped, and the file is written again by lookup or creation.
  if (staleIdDropped) status = writeOnce(path, text, staleIdDropped);
  return status;
}

Status GoogleDriveBackend::writeOnce(const std::string& path, const std::string& text, bool& staleIdDropped) {
  // Read before the lookup: only an id that came from the cache may be declared stale on a 404.
  const bool wasCached = fileIds_.contains(path);
  auto id = fileId(path, true);
  if (!id) return id.error();
  const std::string what = "écriture de " + quotedName(path);
  if (*id) {
    auto response = send({"PATCH",
                          endpoints_.uploadUrl + "/files/" + **id + "?uploadType=media",
                          {{"Content-Type", "application/json"}},
                          text});
    if (!response) return response.error();
    // A 404 on a cached id on the first pass drops the id and reports success with the flag set,
    // which makes write call writeOnce again; on that second pass the flag is already true, so a
    // second 404 is an error, not another retry.
    if (response->status == 404 && wasCached && !staleIdDropped) {
      fileIds_.erase(path);
      staleIdDropped = true;
      return Status::success();
    }
    staleIdDropped = false;
    if (!response->success()) return statusError(*response, what);
    hold(**id, text);
    return Status::success();
  }
  staleIdDropped = false;
  const auto [dir, name] = splitPath(path);
  auto folder = folderId(dir, true);
  if (!folder) return folder.error();
  if (!*folder) return unreadable(what);
  auto response = send({"POST",
                        endpoints_.uploadUrl + "/files?uploadType=multipart&fields=id",
                        {{"Content-Type", std::string("multipart/related; boundary=") + kDriveMultipartBoundary}},
                        driveMultipartBody(name, **folder, text)});
  if (!response) return response.error();
  if (!response->success()) return statusError(*response, what);
  // A created file whose answer carries no readable id still counts as written; its id is not
  // cached and is found by search next time.
  if (auto json = parseJson(response->body); json) {
    if (auto newId = idOf(*json)) {
      fileIds_[path] = *newId;
      hold(*newId, text);
    }
  }
  return Status::success();
}

Status GoogleDriveBackend::writeEach(const std::vector<const VaultFiles::Entry*>& files) {
  std::vector<const VaultFiles::Entry*> known;
  for (const VaultFiles::Entry* file : files) {
    // Files without a cached id are written one by one first, which finds or creates them; only
    // files with known ids are batched as PATCH requests.
    if (fileIds_.contains(file->first)) {
      known.push_back(file);
    } else if (Status s = write(file->first, file->second); !s.ok()) {
      return s;
    }
  }
  // Batches hold kParallelWrites requests each, the last one the remainder; the answers are
  // indexed from 0 within the batch, hence k - start.
  for (size_t start = 0; start < known.size(); start += kParallelWrites) {
    const size_t end = std::min(known.size(), start + kParallelWrites);
    std::vector<HttpRequest> requests;
    for (size_t k = start; k < end; ++k) {
      requests.push_back({"PATCH",
                          endpoints_.uploadUrl + "/files/" + fileIds_.at(known[k]->first) + "?uploadType=media",
                          {{"Content-Type", "application/json"}},
                          known[k]->second});
    }
    auto answers = sendAll(requests);
    if (!answers) return answers.error();
    for (size_t k = start; k < end; ++k) {
      const auto& [path, text] = *known[k];
      Result<HttpResponse>& answer = (*answers)[k - start];
      if (!answer) return answer.error();
      if (answer->status == 404) {
        // A stale cached id: the one-by-one write drops it and writes the file again.
        if (Status s = write(path, text); !s.ok()) return s;
        continue;
      }
      if (!answer->success()) return statusError(*answer, "écriture de " + quotedName(path));
      hold(fileIds_.at(path), text);
    }
  }
  return Status::success();
}

Result<std::vector<std::string>> GoogleDriveBackend::list(const std::string& folder) {
  auto id = folderId(folder, false);
  if (!id) return id.error();
  // A folder that does not exist lists as empty rather than as an error.
  if (!*id) return std::vector<std::string>();
  const std::string what = "liste du dossier " + quotedName(folder);
  auto response =
      send({"GET",
            endpoints_.apiUrl + "/files?q=" + encodeUriComponent(filesInFolderSearch(**id)) + "&fields=files(name)",
            {},
            {}});
  if (!response) return response.error();
  if (!response->success()) return statusError(*response, what);
  auto json = parseJson(response->body);
  if (!json) return unreadable(what);
  std::vector<std::string> names;
  if (const Json* files = filesOf(*json)) {
    for (const Json& f : *files) {
      if (f.is_object()) names.push_back(textMember(f, "name"));
    }
  }
  return names;
}

Status GoogleDriveBackend::remove(const std::string& path) {
  auto id = fileId(path, false);
  if (!id) return id.error();
  if (!*id) return Status::success();
  auto response = send({"DELETE", endpoints_.apiUrl + "/files/" + **id, {}, {}});
  if (!response) return response.error();
  // 404: the file is already gone, which is what was asked.
  if (!response->success() && response->status != 404)
    return statusError(*response, "suppression de " + quotedName(path));
  // The held text and cached id go together, so a file created again under a new id is not matched
  // to the old text.
  held_.erase(**id);
  fileIds_.erase(path);
  return Status::success();
}

Result<std::vector<GoogleDriveBackend::Listed>> GoogleDriveBackend::listVault() {
  std::vector<Listed> entries;
  // The vault folder's direct children: files are recorded by name, and only the first folder
  // named "cycles" is descended into; every other folder is skipped.
  auto top = children(folderIds_.at(""), "liste du coffre");
  if (!top) return top.error();
  std::optional<std::string> cyclesId;
  for (Item& item : *top) {
    if (item.mimeType == kDriveFolderType) {
      if (!cyclesId && item.name == "cycles") cyclesId = item.id;
      continue;
    }
    // A later item with the same name overwrites the cached id, which is how the later duplicate
    // wins wherever fileIds_ is compared below.
    fileIds_[item.name] = item.id;
    entries.push_back({std::move(item.name), std::move(item.id), std::move(item.md5)});
  }
  if (cyclesId) {
    // Caches the "cycles" folder id so that later writes under it need no search.
    folderIds_["cycles"] = *cyclesId;
    auto cycles = children(*cyclesId, "liste du dossier « cycles »");
    if (!cycles) return cycles.error();
    for (Item& item : *cycles) {
      if (item.mimeType == kDriveFolderType) continue;
      std::string path = "cycles/" + item.name;
      fileIds_[path] = item.id;
      entries.push_back({std::move(path), std::move(item.id), std::move(item.md5)});
    }
  }
  return entries;
}

// The path-to-checksum map lets the caller compare against checksumOf of its own text without
// downloading anything.
Result<std::map<std::string, std::string>> GoogleDriveBackend::listChecksums() {
  auto listed = listVault();
  if (!listed) return listed.error();
  // Two items with one name: the later one in listing order is the one the vault reads.
  std::map<std::string, std::string> checksums;
  for (Listed& entry : *listed) checksums[std::move(entry.path)] = std::move(entry.md5);
  return checksums;
}

std::string GoogleDriveBackend::checksumOf(std::string_view text) const { return driveMd5(text); }

Result<VaultFiles> GoogleDriveBackend::readAllFlat() {
  auto listed = listVault();
  if (!listed) return listed.error();
  const std::vector<Listed>& entries = *listed;

  // Two items with one name: the later one in listing order is the one kept, and the earlier
  // ones are not fetched. A file whose listed checksum is the one of the text held is not
  // fetched either.
  std::vector<size_t> fetched;
  std::vector<HttpRequest> downloads;
  for (size_t i = 0; i < entries.size(); ++i) {
    const Listed& entry = entries[i];
    // Drops the earlier duplicates: listVault left the id of the last item of each name in
    // fileIds_.
    if (fileIds_[entry.path] != entry.id) continue;
    const auto held = held_.find(entry.id);
    // A file Drive lists without a checksum is always fetched, since an empty md5 never counts as
    // a match.
    if (!entry.md5.empty() && held != held_.end() && held->second.md5 == entry.md5) continue;
    fetched.push_back(i);
    downloads.push_back({"GET", endpoints_.apiUrl + "/files/" + entry.id + "?alt=media", {}, {}});
  }
  std::vector<Result<HttpResponse>> answers;
  if (!downloads.empty()) {
    auto sent = sendAll(downloads);
    if (!sent) return sent.error();
    answers = std::move(*sent);
  }
  for (size_t k = 0; k < fetched.size(); ++k) {
    const Listed& entry = entries[fetched[k]];
    // A failed download of a vault format file fails the whole read; failures on any other file
    // are skipped and the file is left out.
    if (!answers[k]) {
      if (isVaultFormatFile(entry.path)) return answers[k].error();
      continue;
    }
    HttpResponse& response = *answers[k];
    if (response.status == 404) {
      // A file deleted between listing and download loses its held text, so the assembly below
      // leaves it out.
      held_.erase(entry.id);
      continue;
    }
    if (!response.success()) {
      if (isVaultFormatFile(entry.path)) return statusError(response, "lecture de " + quotedName(entry.path));
      continue;
    }
    hold(entry.id, std::move(response.body));
  }

  VaultFiles files;
  size_t k = 0;
  // fetched is increasing, so k advances in step with i: for fetched {1, 3}, entry 1 reads
  // answers[0] and entry 3 reads answers[1].
  for (size_t i = 0; i < entries.size(); ++i) {
    const Listed& entry = entries[i];
    const bool wasFetched = k < fetched.size() && fetched[k] == i;
    if (wasFetched) ++k;
    if (fileIds_[entry.path] != entry.id) continue;
    // A fetched file whose download failed is left out even when older text is still held for it.
    if (wasFetched && !(answers[k - 1] && answers[k - 1]->success())) continue;
    const auto held = held_.find(entry.id);
    if (held != held_.end()) files.set(entry.path, held->second.text);
  }
  return files;
}

// Static, so it works without a vault folder; it asks for at most 200 sub-folders sorted by name,
// with the same single 401 retry as the backend's own requests.
Result<std::vector<DriveFolder>> GoogleDriveBackend::listFolders(DriveAuth& auth, HttpClient& http,
                                                                 const std::string& parentId,
                                                                 const DriveEndpoints& endpoints) {
  HttpRequest request{"GET",
                      endpoints.apiUrl + "/files?q=" + encodeUriComponent(subFolderSearch(parentId)) +
                          "&fields=files(id,name)&orderBy=name&pageSize=200",
                      {},
                      {}};
  auto response = sendAuthorized(auth, http, request);
  if (!response) return response.error();
  const std::string what = "liste des dossiers Drive";
  if (!response->success()) return statusError(*response, what);
  auto json = parseJson(response->body);
  if (!json) return unreadable(what);
  std::vector<DriveFolder> folders;
  if (const Json* files = filesOf(*json)) {
    for (const Json& f : *files) {
      if (f.is_object()) folders.push_back({textMember(f, "id"), textMember(f, "name")});
    }
  }
  return folders;
}

}  // namespace orvane
