// The device cache: the last ledger data known on this device (one LedgerData under the key
// "data" of the object store "app" of the device database), so that the ledger shows at once at
// start-up and a device without a vault keeps its data.
//
// Thread rules: loadBlocking/saveBlocking block (worker threads, or the loop thread when the
// window closes); saveLedger is called on the loop thread and does its work on a worker. Saves
// never go backwards: a save that finishes after a later one has been written is dropped, so
// the cache always ends with the newest data handed to it. A save of the very data the database
// is known to hold (the same records, targets and hashes as the last value loaded or written)
// writes nothing: a sync that changed nothing does not rewrite the whole ledger.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

#include "common/Result.h"
#include "ledger/LedgerData.h"
#include "ledger/LedgerStore.h"
#include "platform/DeviceDatabase.h"
#include "platform/EventLoop.h"
#include "vault/VaultSync.h"

namespace orvane {

// What the last sync of a vault whose result the device cache holds left on this device (the
// value "sync" of the object store "app"): the vault's key (storeRefKey), the fingerprint of the
// cache's value that held exactly that sync's result, and the marks of the vault's cycle files
// as that sync left them. A start whose cache value and vault files still match it need not
// read the vault's entries.
struct SyncedVault {
  std::string vaultKey;
  TextFingerprint cache;
  CycleFileMarks cycles;
};

class DeviceCache final : public LedgerCacheSink {
 public:
  DeviceCache(EventLoop& loop, DeviceDatabase& database);

  // The cached data; nullopt when there is none. A value that cannot be read as ledger JSON fails.
  Result<std::optional<LedgerData>> loadBlocking();
  Status saveBlocking(const LedgerData& data);

  // LedgerCacheSink: saves on a worker; `done` runs on the loop thread.
  void saveLedger(LedgerData data, std::function<void(Status)> done) override;

  DeviceDatabase& database() const { return database_; }

  // The fingerprint of the value the database holds, when it holds exactly `data` (the very
  // records, the same targets and hashes, as last loaded or written by this cache); else nullopt.
  std::optional<TextFingerprint> fingerprintOf(const LedgerData& data);

  // The record of the last sync; nullopt when there is none or it cannot be read. Blocking.
  std::optional<SyncedVault> loadSyncedBlocking();
  Status saveSyncedBlocking(const SyncedVault& synced);

 private:
  Status saveNumbered(const LedgerData& data, std::uint64_t number);
  // Whether `data` is what the database holds now (under writeMutex_).
  bool held(const LedgerData& data) const;

  EventLoop& loop_;
  DeviceDatabase& database_;
  std::atomic<std::uint64_t> nextNumber_{1};
  std::mutex writeMutex_;
  std::uint64_t lastWritten_ = 0;
  // The value the database is known to hold (records shared with the store), when known.
  std::optional<LedgerData> inDatabase_;
  TextFingerprint inDatabaseText_;
};

}  // namespace orvane
