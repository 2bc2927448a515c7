// Where a vault lives: a plain record kept in the recent stores list.
//   backend "local": `path`, the absolute path of the vault folder;
//   backend "drive": `folderId`, the Drive id of the folder holding the vault files, and
//                    `storeName`, the folder's name as chosen.
// Two refs with the same storeRefKey denote the same vault.
#pragma once

#include <string>

#include "common/Json.h"

namespace orvane {

struct StoreRef {
  std::string backend;  // "local" | "drive" | another host's kind
  std::string path;
  std::string folderId;
  std::string storeName;

  static StoreRef local(std::string path) { return {"local", std::move(path), {}, {}}; }
  static StoreRef drive(std::string folderId, std::string storeName) {
    return {"drive", {}, std::move(folderId), std::move(storeName)};
  }

  // {"backend", "path"} for a local ref, {"backend", "folderId", "storeName"} for a Drive ref;
  // other kinds write the members they hold.
  Json toJson() const;
  // Members that are missing or not texts read as the empty text.
  static StoreRef fromJson(const Json& value);

  friend bool operator==(const StoreRef&, const StoreRef&) = default;
};

// "local:" + path, "drive:" + folderId (another kind: its backend, ":", and its path or folder).
std::string storeRefKey(const StoreRef& ref);
// Local: the last non-empty part of the path split at "/", or the whole path when it has none.
// Drive: storeName.
std::string storeDisplayName(const StoreRef& ref);

}  // namespace orvane
