/*
 * Converts vault references to and from JSON and derives their identity key and display name. Each
 * of these choices branches on `backend`, so local and Drive refs each use their own members.
 */
#include "vault/StoreRef.h"

#include "common/JsonMember.h"

namespace orvane {

Json StoreRef::toJson() const {
  Json out = Json::object();
  out["backend"] = backend;
  if (backend == "local") {
    out["path"] = path;
  } else if (backend == "drive") {
    out["folderId"] = folderId;
    out["storeName"] = storeName;
  } else {
    if (!path.empty()) out["path"] = path;
    if (!folderId.empty()) out["folderId"] = folderId;
    if (!storeName.empty()) out["storeName"] = storeName;
  }
  return out;
}

StoreRef StoreRef::fromJson(const Json& value) {
  StoreRef ref;
  // Non-object input yields a ref whose four members are all empty.
  if (!value.is_object()) return ref;
  ref.backend = textMember(value, "backend");
  ref.path = textMember(value, "path");
  ref.folderId = textMember(value, "folderId");
  ref.storeName = textMember(value, "storeName");
  return ref;
}

std::string storeRefKey(const StoreRef& ref) {
  if (ref.backend == "local") return "local:" + ref.path;
  if (ref.backend == "drive") return "drive:" + ref.folderId;
  return ref.backend + ":" + (ref.path.empty() ? ref.folderId : ref.path);
}

std::string storeDisplayName(const StoreRef& ref) {
  if (ref.backend == "drive") return ref.storeName;
  std::string last;
  size_t start = 0;
  // Using <= visits the segment after the last slash. For "/a/b/" the parts are "", "a", "b" and
  // "", so `last` ends as "b".
  while (start <= ref.path.size()) {
    size_t end = ref.path.find('/', start);
    if (end == std::string::npos) end = ref.path.size();
    if (end > start) last = ref.path.substr(start, end - start);
    start = end + 1;
  }
  // A path with no non-empty part, such as "/" or "", is returned unchanged.
  return last.empty() ? ref.path : last;
}

}  // namespace orvane
