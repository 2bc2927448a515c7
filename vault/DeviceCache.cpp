#include "vault/DeviceCache.h"

#include <memory>

#include "vault/LedgerJson.h"

namespace orvane {

namespace {
constexpr const char* kStore = "app";
constexpr const char* kKey = "data";
}  // namespace

DeviceCache::DeviceCache(EventLoop& loop, DeviceDatabase& database) : loop_(loop), database_(database) {}

Result<std::optional<LedgerData>> DeviceCache::loadBlocking() {
  Result<std::optional<std::string>> text = database_.get(kStore, kKey);
  if (!text.ok()) return text.error();
  if (!text->has_value()) return std::optional<LedgerData>();
  Result<LedgerData> data = parseLedgerJson(**text);
  if (!data.ok()) return data.error();
  return std::optional<LedgerData>(std::move(*data));
}

Status DeviceCache::saveBlocking(const LedgerData& data) { return saveNumbered(data, nextNumber_++); }

Status DeviceCache::saveNumbered(const LedgerData& data, std::uint64_t number) {
  const std::string text = ledgerJsonText(data);
  std::lock_guard lock(writeMutex_);
  if (number < lastWritten_) return Status::success();  // a newer save is already on disk
  Status s = database_.put(kStore, kKey, text);
  if (s.ok()) lastWritten_ = number;
  return s;
}

void DeviceCache::saveLedger(LedgerData data, std::function<void(Status)> done) {
  const std::uint64_t number = nextNumber_++;
  auto shared = std::make_shared<LedgerData>(std::move(data));
  runBlocking<Status>(
      loop_, [this, shared, number] { return saveNumbered(*shared, number); },
      [done = std::move(done)](Status s) {
        if (done) done(std::move(s));
      });
}

}  // namespace orvane
