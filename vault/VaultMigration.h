// Bringing a vault's files up to VAULT_FORMAT_VERSION. Pure; any thread.
#pragma once

#include "vault/VaultFiles.h"

namespace orvane {

struct MigratedVaultFiles {
  VaultFiles files;
  bool changed = false;  // the sync engine writes every file back when true
};

// A missing or empty marker counts as version 0; a version at or above VAULT_FORMAT_VERSION is
// returned unchanged (a vault of a newer format is read as it is). Otherwise each version's step
// runs in turn (a marker that is not a number runs none) and the marker is set to the current
// version.
MigratedVaultFiles migrateVaultFiles(const VaultFiles& files);
// The same, taking the files over instead of copying them (the sync engine's load).
MigratedVaultFiles migrateVaultFiles(VaultFiles&& files);

}  // namespace orvane
