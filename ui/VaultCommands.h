// The vault's side of the bridge: open a local folder, bind a recent vault, list the recent
// vaults, leave, sync and refresh.
#pragma once

#include "platform/DeviceDatabase.h"
#include "platform/EventLoop.h"
#include "ui/CommandTable.h"
#include "vault/VaultBinding.h"

namespace orvane {

// Adds to `table` (`binding`, `database` and `loop` must outlive it; answers come on the loop
// thread):
//  - "vault_open_local" {} → null once bound, or null when the folder chooser was cancelled;
//  - "vault_bind" {ref} → null once the vault of that StoreRef is bound and synced;
//  - "vault_recent" {} → the recent vaults, most recent first, each its StoreRef with "key"
//    (storeRefKey) and "name" (storeDisplayName);
//  - "vault_switch" {} → null; the store leaves its vault;
//  - "vault_sync_now" {} → null once synced (at once when no vault is attached);
//  - "vault_refresh" {silent?} → null once the refresh ended (its failure goes to reopenError).
void installVaultCommands(CommandTable& table, VaultBinding& binding, DeviceDatabase& database, EventLoop& loop);

// Replies null on success, the error otherwise.
std::function<void(Status)> statusReply(Reply reply);

}  // namespace orvane
