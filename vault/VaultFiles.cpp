/*
 * Looks up and replaces entries by scanning the path list in order, so each call takes time
 * growing with the number of entries.
 */
#include "vault/VaultFiles.h"

namespace orvane {

void VaultFiles::set(std::string path, std::string text) {
  for (auto& [p, t] : entries_) {
    if (p == path) {
      // Replacing in place keeps the path where it was in the order of entries.
      t = std::move(text);
      return;
    }
  }
  entries_.emplace_back(std::move(path), std::move(text));
}

const std::string* VaultFiles::find(std::string_view path) const {
  for (const auto& [p, t] : entries_) {
    if (p == path) return &t;
  }
  return nullptr;
}

}  // namespace orvane
