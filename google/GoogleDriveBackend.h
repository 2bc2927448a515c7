// A vault kept in a folder of the user's Google Drive, through the Drive v3 REST API.
//
// Vault-relative paths map onto Drive items by name, one folder level at a time, under the vault
// folder whose id the backend is given ("root" for the root of the user's Drive). Drive does not
// keep names unique: a lookup by name takes the first item the service returns. Ids learnt by a
// lookup, a creation or readAllFlat are cached for the life of the backend, so that after a load
// the writes of a sync need one request per existing file.
//
// Thread rule: as every StorageBackend, blocking and on a worker thread, one operation at a time.
// readAllFlat keeps all its downloads in flight at once.
//
// Texts held: per file id, the backend keeps the text it last downloaded or wrote with that
// text's MD5. readAllFlat's listings carry each file's md5Checksum; a file whose listed checksum
// equals the held one is taken from memory, every other file (another checksum, none listed, not
// held) is downloaded. A failed listing or download still fails the whole read.
//
// Failure contract: an answer with a failure status is an error (Unauthorized for 401 and 403,
// Network otherwise), never an absent item or an empty listing; the only exception is a Download
// answered 404, which reads as an absent file. Writes and deletes check their answers too: a write
// that did not happen fails the operation. A token failure passes out unchanged.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "google/DriveAuth.h"
#include "platform/HttpClient.h"
#include "vault/StorageBackend.h"

namespace orvane {

inline constexpr const char* kDriveFolderType = "application/vnd.google-apps.folder";
inline constexpr const char* kDriveMultipartBoundary = "qz-boundary";

// Base addresses of the Drive v3 REST API (".../drive/v3") and of its upload endpoint
// (".../upload/drive/v3").
struct DriveEndpoints {
  std::string apiUrl;
  std::string uploadUrl;
  // The addresses the program was built with.
  static DriveEndpoints fromBuild();
};

struct DriveFolder {
  std::string id;
  std::string name;
  friend bool operator==(const DriveFolder&, const DriveFolder&) = default;
};

// `text` as a string of the Drive query language: in single quotes, with every single quote and
// every backslash preceded by a backslash.
std::string driveQuoted(std::string_view text);

// The MD5 of `text` in lower-case hex, as Drive gives it in md5Checksum.
std::string driveMd5(std::string_view text);

// The multipart body of a file creation (lines separated by CRLF, no line break at the end).
std::string driveMultipartBody(const std::string& name, const std::string& parentId, const std::string& text);

class GoogleDriveBackend final : public StorageBackend {
 public:
  GoogleDriveBackend(DriveAuth& auth, HttpClient& http, std::string vaultFolderId,
                     DriveEndpoints endpoints = DriveEndpoints::fromBuild());

  Result<bool> exists(const std::string& path) override;
  Result<std::optional<std::string>> read(const std::string& path) override;
  Status write(const std::string& path, const std::string& text) override;
  Result<std::vector<std::string>> list(const std::string& folder) override;
  Status remove(const std::string& path) override;
  // Files whose id is known are replaced together, at most kParallelWrites at a time; the others
  // are created one after the other first (a creation may make the folder "cycles").
  Status writeEach(const std::vector<const VaultFiles::Entry*>& files) override;
  static constexpr size_t kParallelWrites = 8;
  bool hasReadAllFlat() const override { return true; }
  // Two listings (the vault folder, then its "cycles" folder) and every download at once.
  Result<VaultFiles> readAllFlat() override;
  // The same two listings, md5Checksum of each file, no download.
  bool hasChecksums() const override { return true; }
  Result<std::map<std::string, std::string>> listChecksums() override;
  std::string checksumOf(std::string_view text) const override;

  // The sub-folders of `parentId`, ordered by name, at most 200; one token, one request.
  static Result<std::vector<DriveFolder>> listFolders(DriveAuth& auth, HttpClient& http,
                                                      const std::string& parentId = "root",
                                                      const DriveEndpoints& endpoints = DriveEndpoints::fromBuild());

 private:
  struct Item {
    std::string id;
    std::string name;
    std::string mimeType;
    std::string md5;  // empty when the listing gave none
  };
  // A file of the vault as the two listings give it.
  struct Listed {
    std::string path;
    std::string id;
    std::string md5;
  };
  struct Held {
    std::string md5;
    std::string text;
  };

  Result<HttpResponse> send(HttpRequest request);
  // Sends every request at once with one token; those refused with 401 are sent once more with a
  // new token. Fails only when no token can be had.
  Result<std::vector<Result<HttpResponse>>> sendAll(const std::vector<HttpRequest>& requests);
  Result<std::optional<std::string>> folderId(const std::string& path, bool create);
  Result<std::optional<std::string>> fileId(const std::string& path, bool create);
  Result<std::optional<std::string>> findFirst(const std::string& query, const std::string& what);
  Result<std::vector<Item>> children(const std::string& folderId, const std::string& what);
  // Lists the vault folder and its "cycles" folder; learns the ids of the files and of "cycles".
  Result<std::vector<Listed>> listVault();
  Status writeOnce(const std::string& path, const std::string& text, bool& staleIdDropped);
  void hold(const std::string& id, std::string text);

  DriveAuth& auth_;
  HttpClient& http_;
  DriveEndpoints endpoints_;
  std::map<std::string, std::string> folderIds_;
  std::map<std::string, std::string> fileIds_;
  std::map<std::string, Held> held_;  // by file id
};

}  // namespace orvane
