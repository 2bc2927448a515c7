#include "vault/ReadVaultFolder.h"

#include <memory>

#include "vault/LocalFolderBackend.h"
#include "vault/VaultFormat.h"
#include "vault/VaultMigration.h"
#include "vault/VaultSync.h"

namespace orvane {

Result<VaultFiles> readVaultFolderFiles(const std::string& dir) {
  VaultSync engine(std::make_shared<LocalFolderBackend>(dir), std::string());
  return engine.readAll();
}

Result<VaultSnapshot> readVaultFolder(const std::string& dir) {
  Result<VaultFiles> files = readVaultFolderFiles(dir);
  if (!files.ok()) return files.error();
  std::string failedPath;
  Result<VaultSnapshot> snapshot = fromVaultFiles(migrateVaultFiles(std::move(*files)).files, &failedPath);
  if (!snapshot.ok()) {
    return Error(snapshot.error().kind, LocalFolderBackend::join(dir, failedPath) + " : " + snapshot.error().message);
  }
  return snapshot;
}

}  // namespace orvane
