// A vault as a map from a path relative to the vault folder ("meta.json", "cycles/2025-02.json")
// to the whole UTF-8 text of that file. Ordered: the order of entries is the order of reads and
// writes.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane {

// The files directly in a vault's folder, in the order in which they are read and written: the
// marker (its text is the format version), the meta, the targets, the imported statement hashes
// and the findings. The entries follow as cycle files in the folder "cycles".
inline constexpr std::string_view kMarkerFile = ".orvane";
inline constexpr std::string_view kMetaFile = "meta.json";
inline constexpr std::string_view kConfigFile = "config.json";
inline constexpr std::string_view kImportedHashesFile = "imported-hashes.json";
inline constexpr std::string_view kReconcileFile = "reconcile.json";
inline constexpr std::array<std::string_view, 5> kVaultRootFiles = {kMarkerFile, kMetaFile, kConfigFile,
                                                                    kImportedHashesFile, kReconcileFile};

class VaultFiles {
 public:
  using Entry = std::pair<std::string, std::string>;

  // Sets the text of a path: replaces it in place when present, else appends.
  void set(std::string path, std::string text);
  // Appends a path that the caller knows is absent, without looking for it (set looks at every
  // path before it, so building a map of n files through set takes time growing with n squared).
  void appendAbsent(std::string path, std::string text) { entries_.emplace_back(std::move(path), std::move(text)); }
  // Moves the text of the entry at `index` out, leaving that entry's text empty.
  std::string takeText(size_t index) { return std::move(entries_[index].second); }
  // The text of a path, or null when absent.
  const std::string* find(std::string_view path) const;
  bool contains(std::string_view path) const { return find(path) != nullptr; }
  const std::vector<Entry>& entries() const { return entries_; }
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

  friend bool operator==(const VaultFiles&, const VaultFiles&) = default;

 private:
  std::vector<Entry> entries_;
};

}  // namespace orvane
