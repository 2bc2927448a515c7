/*
 * Keeps the device database's cached ledger in step with the newest data handed to it, and stores
 * the last sync's record beside it. Every save takes a number from nextNumber_ in the order it is
 * asked for. saveNumbered works under writeMutex_: it drops any save numbered below lastWritten_,
 * and it skips the write when held() finds inDatabase_ already equal to the data. inDatabase_ and
 * inDatabaseText_ keep the value last loaded or written, so fingerprintOf can vouch for the stored
 * text without reading it again. The sync record is stored as compact JSON, with sizes and hashes
 * written as hex texts.
 */
#include "vault/DeviceCache.h"

#include <algorithm>
#include <charconv>
#include <memory>

#include "common/JsonText.h"
#include "vault/LedgerJson.h"

namespace orvane {

namespace {
constexpr const char* kStore = "app";
constexpr const char* kKey = "data";
constexpr const char* kSyncedKey = "sync";

// Gives lowercase base-16 digits with no prefix or padding: 255 gives "ff" and 0 gives "0".
// Seventeen bytes are enough for the sixteen digits a 64-bit value can need.
std::string hex(std::uint64_t value) {
  char digits[17];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value, 16);
  return std::string(digits, end);
}

// The whole text must be hex digits: "1f" gives 31. An empty text, "1g" (only "1" is consumed),
// "0x1f" or a JSON number each give nullopt.
std::optional<std::uint64_t> fromHex(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  const std::string& text = value.get_ref<const std::string&>();
  std::uint64_t out = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out, 16);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return out;
}

// Writes the fingerprint as a two-member array [size, hash] of hex texts, the shape
// fingerprintFrom reads back.
Json fingerprintJson(const TextFingerprint& fingerprint) {
  return Json::array({hex(fingerprint.size), hex(fingerprint.hash)});
}

// Any other shape gives nullopt: not an array, not exactly two members, or a member that is not a
// hex text.
std::optional<TextFingerprint> fingerprintFrom(const Json& value) {
  if (!value.is_array() || value.size() != 2) return std::nullopt;
  std::optional<std::uint64_t> size = fromHex(value[0]);
  std::optional<std::uint64_t> hash = fromHex(value[1]);
  if (!size || !hash) return std::nullopt;
  return TextFingerprint{*size, *hash};
}

}  // namespace

DeviceCache::DeviceCache(EventLoop& loop, DeviceDatabase& database) : loop_(loop), database_(database) {}

Result<std::optional<LedgerData>> DeviceCache::loadBlocking() {
  Result<std::optional<std::string>> text = database_.get(kStore, kKey);
  if (!text.ok()) return text.error();
  if (!text->has_value()) return std::optional<LedgerData>();
  // The fingerprint is taken from the text as stored, so it compares with the one saveNumbered
  // records for the text it writes.
  const TextFingerprint fingerprint = orvane::fingerprintOf(**text);
  Result<LedgerData> data = parseLedgerJson(**text);
  if (!data.ok()) return data.error();
  {
    // Only a load that comes before any write of this run may seed inDatabase_. Once a save has
    // been written, the database holds that save's data, not the text this call read.
    std::lock_guard lock(writeMutex_);
    if (lastWritten_ == 0) {  // no save of this run has been written yet
      inDatabase_ = *data;
      inDatabaseText_ = fingerprint;
    }
  }
  return std::optional<LedgerData>(std::move(*data));
}

// Takes its number from the same counter as saveLedger, so a queued save asked for earlier is
// dropped once this one is written.
Status DeviceCache::saveBlocking(const LedgerData& data) { return saveNumbered(data, nextNumber_++); }

// Compares version, config and hashes by value, then the records pairwise in order with
// sharesRecordWith. A size difference returns false before the pairwise walk.
bool DeviceCache::held(const LedgerData& data) const {
  if (!inDatabase_ || inDatabase_->version != data.version || !(inDatabase_->config == data.config) ||
      inDatabase_->importedHashes != data.importedHashes ||
      inDatabase_->transactions.size() != data.transactions.size())
    return false;
  // Records are immutable values: the same records hold the same members.
  return std::equal(data.transactions.begin(), data.transactions.end(), inDatabase_->transactions.begin(),
                    [](const Transaction& a, const Transaction& b) { return a.sharesRecordWith(b); });
}

// Two checks under the lock surround a text build done without it. The first skips stale or
// already-held saves cheaply; the second repeats the staleness test, because another save may have
// been written meanwhile. Example: saves 3 and 4 race and 4 writes first; lastWritten_ becomes 4,
// and 3 returns success at the second check without a put.
Status DeviceCache::saveNumbered(const LedgerData& data, std::uint64_t number) {
  {
    std::lock_guard lock(writeMutex_);
    if (number < lastWritten_) return Status::success();  // a newer save is already on disk
    // A held save still advances lastWritten_, so an older save still in flight cannot later write
    // over data equal to this one.
    if (held(data)) {
      lastWritten_ = number;
      return Status::success();
    }
  }
  const std::string text = ledgerJsonText(data);
  std::lock_guard lock(writeMutex_);
  if (number < lastWritten_) return Status::success();
  // The put runs under the lock, so no two puts interleave and lastWritten_ moves only together
  // with a successful put.
  Status s = database_.put(kStore, kKey, text);
  if (s.ok()) {
    lastWritten_ = number;
    inDatabase_ = data;
    inDatabaseText_ = orvane::fingerprintOf(text);
  } else {
    inDatabase_.reset();  // a failed put may or may not have replaced the value
  }
  return s;
}

// held() and the read of inDatabaseText_ happen under one lock, so the fingerprint returned
// belongs to the very value that was compared.
std::optional<TextFingerprint> DeviceCache::fingerprintOf(const LedgerData& data) {
  std::lock_guard lock(writeMutex_);
  if (!held(data)) return std::nullopt;
  return inDatabaseText_;
}

// A read failure, a missing value or any member of the wrong shape gives nullopt, not an error. A
// single cycle whose mark is not [stamp text, fingerprint] discards the whole record.
std::optional<SyncedVault> DeviceCache::loadSyncedBlocking() {
  Result<std::optional<std::string>> text = database_.get(kStore, kSyncedKey);
  if (!text.ok() || !text->has_value()) return std::nullopt;
  Result<Json> value = parseJson(**text);
  if (!value.ok() || !value->is_object()) return std::nullopt;
  const Json& vault = (*value)["vault"];
  const Json& cycles = (*value)["cycles"];
  std::optional<TextFingerprint> cache = fingerprintFrom((*value)["cache"]);
  if (!vault.is_string() || !cycles.is_object() || !cache) return std::nullopt;
  SyncedVault synced{vault.get<std::string>(), *cache, {}};
  for (const auto& [path, mark] : cycles.items()) {
    if (!mark.is_array() || mark.size() != 2 || !mark[0].is_string()) return std::nullopt;
    std::optional<TextFingerprint> fingerprint = fingerprintFrom(mark[1]);
    if (!fingerprint) return std::nullopt;
    synced.cycles.emplace(path, CycleFileMark{mark[0].get<std::string>(), *fingerprint});
  }
  return synced;
}

Status DeviceCache::saveSyncedBlocking(const SyncedVault& synced) {
  Json cycles = Json::object();
  // Each cycle path maps to [stamp, [size, hash]], the shape loadSyncedBlocking expects.
  for (const auto& [path, mark] : synced.cycles) cycles[path] = Json::array({mark.stamp, fingerprintJson(mark.text)});
  Json value = Json::object();
  value["vault"] = synced.vaultKey;
  value["cache"] = fingerprintJson(synced.cache);
  value["cycles"] = std::move(cycles);
  return database_.put(kStore, kSyncedKey, toCompactJson(value));
}

void DeviceCache::saveLedger(LedgerData data, std::function<void(Status)> done) {
  // The number is taken here on the loop thread, when the save is asked for, not when the worker
  // runs it, so saves are ordered by request.
  const std::uint64_t number = nextNumber_++;
  auto shared = std::make_shared<LedgerData>(std::move(data));
  runBlocking<Status>(
      loop_, [this, shared, number] { return saveNumbered(*shared, number); },
      [done = std::move(done)](Status s) {
        // done may be empty; the status is then dropped.
        if (done) done(std::move(s));
      });
}

}  // namespace orvane
