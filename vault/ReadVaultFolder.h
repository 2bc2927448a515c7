// Reading a vault folder of the local disk exactly as the sync engine reads it: every file through
// the local folder backend, migration applied in memory only (nothing is written), then converted.
// For tools that read a vault without binding to it (orvane-cli). Blocking; any thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/Result.h"
#include "vault/VaultFiles.h"
#include "vault/VaultSnapshot.h"

namespace orvane {

// Fails with the backend's error, or, for a file that is not valid JSON, with a message that
// names that file: "<dir>/<file> : <the JSON reader's message>".
Result<VaultSnapshot> readVaultFolder(const std::string& dir);
// The same, handing each cycle file's entries to `take` as they are read, in the vault's order;
// the snapshot holds the entries that `take` puts in its transactions (none if it keeps them
// elsewhere). A reader that looks at each entry once then holds one file's entries at a time.
using EntriesSink = std::function<void(std::vector<Transaction>& entries, VaultSnapshot& snapshot)>;
Result<VaultSnapshot> readVaultFolder(const std::string& dir, const EntriesSink& take);
// The files as read (before migration) instead of the snapshot.
Result<VaultFiles> readVaultFolderFiles(const std::string& dir);

}  // namespace orvane
