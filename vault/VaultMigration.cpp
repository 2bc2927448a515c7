#include "vault/VaultMigration.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "vault/VaultFormat.h"
#include "vault/VaultSnapshot.h"

namespace orvane {

namespace {

using Step = std::function<void(VaultFiles&)>;

// One step per version that needs one; version 1 changed nothing.
const std::map<int, Step>& steps() {
  static const std::map<int, Step> table = {{1, [](VaultFiles&) {}}};
  return table;
}

}  // namespace

MigratedVaultFiles migrateVaultFiles(const VaultFiles& files) { return migrateVaultFiles(VaultFiles(files)); }

MigratedVaultFiles migrateVaultFiles(VaultFiles&& files) {
  const std::string* marker = files.find(".orvane");
  std::optional<int> stored = 0;
  if (marker != nullptr && !marker->empty()) stored = markerVersion(*marker);
  if (stored && *stored >= VAULT_FORMAT_VERSION) return {std::move(files), false};
  MigratedVaultFiles out{std::move(files), true};
  if (stored) {
    // A version below 0 was never written by any program: it counts as 0 (no vault yet).
    for (int v = std::max(*stored, 0) + 1; v <= VAULT_FORMAT_VERSION; ++v) {
      auto it = steps().find(v);
      if (it != steps().end()) it->second(out.files);
    }
  }
  out.files.set(".orvane", std::to_string(VAULT_FORMAT_VERSION));
  return out;
}

}  // namespace orvane
