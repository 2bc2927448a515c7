// The device cache: the last ledger data known on this device (one LedgerData under the key
// "data" of the object store "app" of the device database), so that the ledger shows at once at
// start-up and a device without a vault keeps its data.
//
// Thread rules: loadBlocking/saveBlocking block (worker threads, or the loop thread when the
// window closes); saveLedger is called on the loop thread and does its work on a worker. Saves
// never go backwards: a save that finishes after a later one has been written is dropped, so
// the cache always ends with the newest data handed to it.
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

namespace orvane {

class DeviceCache final : public LedgerCacheSink {
 public:
  DeviceCache(EventLoop& loop, DeviceDatabase& database);

  // The cached data; nullopt when there is none. A value that cannot be read as ledger JSON fails.
  Result<std::optional<LedgerData>> loadBlocking();
  Status saveBlocking(const LedgerData& data);

  // LedgerCacheSink: saves on a worker; `done` runs on the loop thread.
  void saveLedger(LedgerData data, std::function<void(Status)> done) override;

  DeviceDatabase& database() const { return database_; }

 private:
  Status saveNumbered(const LedgerData& data, std::uint64_t number);

  EventLoop& loop_;
  DeviceDatabase& database_;
  std::atomic<std::uint64_t> nextNumber_{1};
  std::mutex writeMutex_;
  std::uint64_t lastWritten_ = 0;
};

}  // namespace orvane
