// The device database and settings on SQLite, the device cache, the recent vaults, the legacy
// data and the whole-ledger JSON file.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "common/JsonText.h"
#include "platform/SqliteDeviceStore.h"
#include "tests/support/TempDir.h"
#include "tests/vault/BindingFakes.h"
#include "vault/DeviceCache.h"
#include "vault/DeviceSettings.h"
#include "vault/LedgerJson.h"
#include "vault/RecentStores.h"

namespace orvane {
namespace {

// Builds a record with every known text member filled and an amount of -800, so two calls with the
// same id compare equal. An empty `updatedAt` leaves that member unset rather than set to an empty
// text.
Transaction entry(const std::string& id, const std::string& updatedAt = "2025-01-01T00:00:00.000Z") {
  Transaction t;
  t.setText(Transaction::Field::Id, id);
  t.setText(Transaction::Field::Date, "2025-01-05");
  t.setText(Transaction::Field::Cycle, "2025 janvier");
  t.setText(Transaction::Field::Description, "Loyer");
  t.setMontant(-800);
  t.setText(Transaction::Field::Panier, "Besoin");
  t.setText(Transaction::Field::SousCategorie, "Logement");
  if (!updatedAt.empty()) t.setText(Transaction::Field::UpdatedAt, updatedAt);
  return t;
}

// A database made at schema version 1 with only the "app" store must, once opened by the current
// program, gain the "bindings" store and still hold the cached ledger written before.
TEST(DeviceDatabase, UpgradeFromVersionOneAddsBindingsAndKeepsTheCache) {
  test::TempDir dir;
  const std::string path = (dir.path() / "tarnix.sqlite3").string();
  {
    // Version 1 knows only the "app" store, so a read from "bindings" is an error and not an empty
    // answer.
    SqliteDeviceDatabase v1(path, 1, {"app"});
    ASSERT_TRUE(v1.put("app", "data", R"({"version": 1, "transactions": []})").ok());
    Result<std::optional<std::string>> missing = v1.get("bindings", "list");
    // A missing store fails with NotFound. A missing key in an existing store instead succeeds
    // with no value, as the version 2 read below shows.
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().kind, ErrorKind::NotFound);
  }
  // Opens the same file the version 1 database wrote, because the cache it put is read back
  // unchanged.
  std::unique_ptr<DeviceDatabase> v2 = openTarnixDatabase(dir.path().string());
  EXPECT_EQ(**v2->get("app", "data"), R"({"version": 1, "transactions": []})");
  EXPECT_FALSE(v2->get("bindings", "list")->has_value());
  ASSERT_TRUE(addRecentStore(*v2, StoreRef::local("/a")).ok());
  // Closes the database so the reopen below reads what was written to the file.
  v2.reset();
  // Reopened: everything survived, and an older program cannot open the newer database.
  EXPECT_EQ(listRecentStores(*openTarnixDatabase(dir.path().string()))->size(), 1u);
  // The file now carries a newer version than 1. Opening it as version 1 makes every call fail
  // rather than read data it does not know.
  SqliteDeviceDatabase older(path, 1, {"app"});
  EXPECT_FALSE(older.get("app", "data").ok());
}

// Forty puts of a 2 MB value would leave about 80 MB in the write-ahead log if it never shrank.
// The bound below allows only 16 MiB plus two values.
TEST(DeviceDatabase, TheWriteAheadLogStaysSmallUnderRepeatedWholeLedgerPuts) {
  test::TempDir dir;
  const std::string path = (dir.path() / "tarnix.sqlite3").string();
  SqliteDeviceDatabase db(path, 2, {"app"});
  // 2 << 20 is 2,097,152 bytes of 'x', quoted so the value is a JSON text.
  const std::string value = "\"" + std::string(2 << 20, 'x') + "\"";  // a 2 MB ledger
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(db.put("app", "data", value).ok());
  // 16u << 20 is 16,777,216 bytes. Adding room for two values leaves a margin for the put still in
  // the log.
  EXPECT_LE(std::filesystem::file_size(path + "-wal"), (16u << 20) + 2 * value.size());
  EXPECT_EQ(db.get("app", "data")->value_or(""), value);
}

// A path under /proc cannot be created. Each call must report an error, including the read that
// listing recent vaults makes from "bindings".
TEST(DeviceDatabase, UnopenableFileFailsEveryCall) {
  SqliteDeviceDatabase db("/proc/definitely/not/here.sqlite3", 2, {"app", "bindings"});
  EXPECT_FALSE(db.get("app", "data").ok());
  EXPECT_FALSE(db.put("app", "data", "{}").ok());
  EXPECT_FALSE(listRecentStores(db).ok());
}

TEST(DeviceSettings, SurviveARestartAndTheDeviceIdIsMadeOnce) {
  test::TempDir dir;
  std::string id;
  {
    std::unique_ptr<SettingsStore> settings = openDeviceSettings(dir.path().string());
    // The first call makes an id and stores it in the settings. The test expects it to be 36
    // characters long.
    id = deviceIdFrom(*settings);
    EXPECT_EQ(id.size(), 36u);
    ASSERT_TRUE(settings->set(kCacheKeyKey, "local:/x").ok());
  }
  // A second open of the same folder must return the id stored before, not make a new one.
  std::unique_ptr<SettingsStore> settings = openDeviceSettings(dir.path().string());
  EXPECT_EQ(deviceIdFrom(*settings), id);
  EXPECT_EQ(settings->get(kCacheKeyKey), "local:/x");
  ASSERT_TRUE(settings->remove(kCacheKeyKey).ok());
  EXPECT_FALSE(settings->get(kCacheKeyKey).has_value());
}

TEST(RecentStores, OneEntryPerVaultMostRecentFirst) {
  test::TempDir dir;
  std::unique_ptr<DeviceDatabase> db = openTarnixDatabase(dir.path().string());
  // An empty database gives a successful answer that holds no vault.
  EXPECT_FALSE(mostRecentStore(*db)->has_value());
  ASSERT_TRUE(addRecentStore(*db, StoreRef::local("/home/u/Budget")).ok());
  ASSERT_TRUE(addRecentStore(*db, StoreRef::drive("f1", "Mon Drive")).ok());
  // Adding a vault already in the list moves it to the front instead of adding a second entry,
  // which leaves two entries with the local one first.
  ASSERT_TRUE(addRecentStore(*db, StoreRef::local("/home/u/Budget")).ok());
  const std::vector<StoreRef> list = *listRecentStores(*db);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], StoreRef::local("/home/u/Budget"));
  EXPECT_EQ(list[1], StoreRef::drive("f1", "Mon Drive"));
  // The list is kept as indented JSON text. A local entry carries its path, and a drive entry its
  // folder id and display name.
  EXPECT_EQ(
      **db->get("bindings", "list"),
      "[\n  {\n    \"backend\": \"local\",\n    \"path\": \"/home/u/Budget\"\n  },\n  {\n    \"backend\": \"drive\",\n"
      "    \"folderId\": \"f1\",\n    \"storeName\": \"Mon Drive\"\n  }\n]");
  // A stored text that is not JSON reads as an empty list, not as an error.
  ASSERT_TRUE(db->put("bindings", "list", "not json").ok());
  EXPECT_TRUE(listRecentStores(*db)->empty());
}

TEST(StoreRefs, KeysAndDisplayNames) {
  // A key is the backend name, a colon, then the path or folder id. The drive's display name plays
  // no part in it.
  EXPECT_EQ(storeRefKey(StoreRef::local("/home/u/Budget")), "local:/home/u/Budget");
  EXPECT_EQ(storeRefKey(StoreRef::drive("abc", "Plan")), "drive:abc");
  // The display name is the last path component, with a trailing slash ignored. The root alone
  // stays "/".
  EXPECT_EQ(storeDisplayName(StoreRef::local("/home/u/Budget/")), "Budget");
  EXPECT_EQ(storeDisplayName(StoreRef::local("/")), "/");
  EXPECT_EQ(storeDisplayName(StoreRef::drive("abc", "Plan")), "Plan");
}

TEST(DeviceCacheTest, SavesAndLoadsOnWorkersAndNeverGoesBackwards) {
  test::TempDir dir;
  std::unique_ptr<DeviceDatabase> db = openTarnixDatabase(dir.path().string());
  // With `hold` set, each save leaves its work in `loop.held` instead of running it, so the test
  // chooses the order in which the two saves finish.
  test::HoldingLoop loop;
  DeviceCache cache(loop, *db);
  // Nothing saved yet: the load succeeds with no value.
  EXPECT_FALSE(cache.loadBlocking()->has_value());

  LedgerData older{1, {entry("a")}, defaultLedgerConfig(), {"h"}};
  LedgerData newer{1, {entry("b"), entry("a")}, defaultLedgerConfig(), {"h"}};
  int done = 0;
  loop.hold = true;
  cache.saveLedger(older, [&](Status s) { done += s.ok(); });
  cache.saveLedger(newer, [&](Status s) { done += s.ok(); });
  ASSERT_EQ(loop.held.size(), 2u);
  // The newer save finishes first; the older one, finishing later, must not replace it.
  loop.held.back()();
  loop.held.front()();
  loop.held.clear();
  // Runs what the two saves posted back, so both callbacks have reported by the check below.
  loop.runUntilIdle();
  EXPECT_EQ(done, 2);
  Result<std::optional<LedgerData>> loaded = cache.loadBlocking();
  ASSERT_TRUE(loaded.ok() && loaded->has_value());
  ASSERT_EQ((*loaded)->transactions.size(), 2u);
  // The newer list, whose first entry is "b", is what stays stored.
  EXPECT_EQ((*loaded)->transactions[0], entry("b"));

  // A damaged stored text makes the load fail instead of returning no ledger.
  ASSERT_TRUE(db->put("app", "data", "{oops").ok());
  EXPECT_FALSE(cache.loadBlocking().ok());
}

// A device database that counts the puts of the device cache's value.
class CountingDatabase final : public DeviceDatabase {
 public:
  explicit CountingDatabase(DeviceDatabase& inner) : inner_(inner) {}
  Result<std::optional<std::string>> get(const std::string& store, const std::string& key) override {
    return inner_.get(store, key);
  }
  Status put(const std::string& store, const std::string& key, const std::string& text) override {
    // Only the cached ledger's own key is counted, so writes of the sync record under "sync" do
    // not change `dataPuts`.
    if (store == "app" && key == "data") ++dataPuts;
    return inner_.put(store, key, text);
  }
  int dataPuts = 0;

 private:
  DeviceDatabase& inner_;
};

TEST(DeviceCacheTest, WritesNothingForTheDataItHoldsAndKnowsItsFingerprint) {
  test::TempDir dir;
  std::unique_ptr<DeviceDatabase> sqlite = openTarnixDatabase(dir.path().string());
  CountingDatabase db(*sqlite);
  test::HoldingLoop loop;
  LedgerData data{1, {entry("a"), entry("b")}, defaultLedgerConfig(), {"h"}};
  {
    DeviceCache cache(loop, db);
    // Before any save, the cache holds no fingerprint for the data.
    EXPECT_FALSE(cache.fingerprintOf(data).has_value());
    ASSERT_TRUE(cache.saveBlocking(data).ok());
    EXPECT_EQ(cache.fingerprintOf(data), fingerprintOf(ledgerJsonText(data)));
    // A copy of the same records is taken as the data already written, so the count stays at one
    // put.
    ASSERT_TRUE(cache.saveBlocking(LedgerData(data)).ok());  // the same records: nothing to write
    EXPECT_EQ(db.dataPuts, 1);
    // Equal members in other records are not taken for the same data: written.
    LedgerData rebuilt{1, {entry("a"), entry("b")}, defaultLedgerConfig(), {"h"}};
    // These records are built anew with equal members. The cache does not treat them as the data
    // it wrote, so saving them writes again.
    EXPECT_FALSE(cache.fingerprintOf(rebuilt).has_value());
    ASSERT_TRUE(cache.saveBlocking(rebuilt).ok());
    EXPECT_EQ(db.dataPuts, 2);
    // Keeps the last saved records so the fingerprint after the restart can be checked against
    // them.
    data = rebuilt;
  }
  // The next start: the data loaded is held; any change of it is written.
  DeviceCache cache(loop, db);
  Result<std::optional<LedgerData>> loaded = cache.loadBlocking();
  ASSERT_TRUE(loaded.ok() && loaded->has_value());
  LedgerData held = **loaded;
  EXPECT_EQ(cache.fingerprintOf(held), fingerprintOf(ledgerJsonText(data)));
  ASSERT_TRUE(cache.saveBlocking(held).ok());
  EXPECT_EQ(db.dataPuts, 2);
  // Covers a change to each part of the ledger: the imported hashes, the config targets and the
  // list of records. Each must lose the fingerprint and be written.
  for (const auto& change : std::vector<std::function<void(LedgerData&)>>{
           [](LedgerData& d) { d.importedHashes.push_back("h2"); },
           [](LedgerData& d) { d.config.cibles["Envie"] = 5; },
           [](LedgerData& d) { d.transactions.pop_back(); },
       }) {
    const int before = db.dataPuts;
    LedgerData changed = held;
    change(changed);
    EXPECT_FALSE(cache.fingerprintOf(changed).has_value());
    ASSERT_TRUE(cache.saveBlocking(changed).ok());
    EXPECT_EQ(db.dataPuts, before + 1);
    EXPECT_EQ(cache.fingerprintOf(changed), fingerprintOf(ledgerJsonText(changed)));
    // The next change starts from the data just saved, which the cache now holds.
    held = changed;
  }

  // The record of the last sync comes back as saved; a damaged one counts as none.
  SyncedVault synced{"local:/x",
                     TextFingerprint{12, 34},
                     {{"cycles/2025-01.json", CycleFileMark{"1:2:3", {}}},
                      {"cycles/2025-02.json", CycleFileMark{"", {5, 0xffffffffffffffffu}}}}};
  ASSERT_TRUE(cache.saveSyncedBlocking(synced).ok());
  std::optional<SyncedVault> back = cache.loadSyncedBlocking();
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->vaultKey, synced.vaultKey);
  EXPECT_EQ(back->cache, synced.cache);
  EXPECT_EQ(back->cycles, synced.cycles);
  // A cache fingerprint given as texts instead of numbers makes the whole record count as absent.
  ASSERT_TRUE(db.put("app", "sync", R"({"vault":"local:/x","cache":["c","zz"],"cycles":{}})").ok());
  EXPECT_FALSE(cache.loadSyncedBlocking().has_value());
}

TEST(LegacyData, ReadOnceFromTheOlderKeys) {
  test::MemorySettingsStore settings;
  // With no settings store, or one without the older keys, there is nothing to read.
  EXPECT_FALSE(readLegacyData(nullptr));
  EXPECT_FALSE(readLegacyData(&settings));
  settings.values[kLegacyTransactionsKey] = R"([{"id": "old", "montant": -5}])";
  settings.values[kLegacyConfigKey] = R"({"cibles": {"Besoin": 40}})";
  // The non-text 3 is dropped from the imported hashes, leaving only "h1".
  settings.values[kLegacyImportedKey] = R"(["h1", 3])";
  std::optional<LedgerData> data = readLegacyData(&settings);
  ASSERT_TRUE(data);
  ASSERT_EQ(data->transactions.size(), 1u);
  EXPECT_EQ(data->transactions[0].id(), "old");
  EXPECT_EQ(data->config.cible("Besoin"), 40);
  EXPECT_EQ(data->importedHashes, std::vector<std::string>{"h1"});
  // Reading leaves the three older keys in place.
  EXPECT_EQ(settings.values.size(), 3u);  // left as they are

  // Text that is not JSON, an object instead of a list, and an empty text each make the whole read
  // give nothing.
  for (const char* bad : {"not json", "{\"id\": 1}", ""}) {
    settings.values[kLegacyTransactionsKey] = bad;
    EXPECT_FALSE(readLegacyData(&settings)) << bad;
  }
  settings.values[kLegacyTransactionsKey] = "[]";
  // Valid transactions are not enough: a broken config also makes the read give nothing.
  settings.values[kLegacyConfigKey] = "{bad";
  EXPECT_FALSE(readLegacyData(&settings));
}

TEST(LedgerJsonFile, ExactTextAndRoundTrip) {
  Transaction removed = entry("b");
  removed.setText(Transaction::Field::DeletedAt, "2025-01-02T00:00:00.000Z");
  LedgerData data{1, {entry("a"), removed}, defaultLedgerConfig(), {"h1"}};
  const std::string text = ledgerJsonText(data);
  Json expected = Json::object();
  expected["version"] = 1;
  expected["transactions"] = Json::array({entry("a").toJson(), removed.toJson()});
  expected["config"] = defaultLedgerConfig().toJson();
  expected["importedHashes"] = Json::array({"h1"});
  // The file's text must match the generic writer's output for the keys in the order version,
  // transactions, config, importedHashes.
  EXPECT_EQ(text, toJsonText(expected));
  // An empty config is still written with an empty "cibles" object.
  EXPECT_EQ(ledgerJsonText(LedgerData{1, {}, LedgerConfig{}, {}}),
            "{\n  \"version\": 1,\n  \"transactions\": [],\n  \"config\": {\n    \"cibles\": {}\n  },\n  "
            "\"importedHashes\": []\n}");

  Result<LedgerData> back = parseLedgerJson(text);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->transactions, data.transactions);
  EXPECT_EQ(back->config, data.config);
  EXPECT_EQ(back->importedHashes, data.importedHashes);
}

TEST(LedgerJsonFile, MissingTransactionsAndDefaults) {
  // A missing, null or non-list "transactions", and a top level that is not an object, each give
  // the same message.
  for (const char* text : {"{}", R"({"transactions": null})", R"({"transactions": {}})", "[]", "3"}) {
    Result<LedgerData> r = parseLedgerJson(text);
    ASSERT_FALSE(r.ok()) << text;
    EXPECT_EQ(r.error().message, "Format JSON invalide : « transactions » manquant.");
  }
  // Text that cannot be parsed is refused as well, without the message being checked.
  EXPECT_FALSE(parseLedgerJson("{oops").ok());
  // Only "transactions" is required. The version defaults to 1 and the config to the default
  // config.
  Result<LedgerData> minimal = parseLedgerJson(R"({"transactions": []})");
  ASSERT_TRUE(minimal.ok());
  EXPECT_EQ(minimal->version, 1);
  EXPECT_EQ(minimal->config, defaultLedgerConfig());
  EXPECT_TRUE(minimal->importedHashes.empty());
  // A config without "cibles" gives an empty object for it, and the given version 3 is kept.
  Result<LedgerData> noCibles = parseLedgerJson(R"({"version": 3, "transactions": [], "config": {"x": 1}})");
  EXPECT_EQ(noCibles->version, 3);
  EXPECT_EQ(noCibles->config.cibles, Json::object());
}

// The ledger's text read as the generic JSON reader reads it, entry by entry.
Result<LedgerData> readGenerically(std::string_view text) {
  // Any parse error is returned as it stands.
  Result<Json> value = parseJson(text);
  if (!value.ok()) return value.error();
  // Requires an object whose "transactions" is a list, the same shape `parseLedgerJson` needs.
  if (!value->is_object() || !value->contains("transactions") || !(*value)["transactions"].is_array()) {
    return Error(ErrorKind::Invalid, "no list");
  }
  LedgerData data;
  // Every list element goes through `Transaction::fromJson`, including elements that are not
  // objects.
  for (const Json& e : (*value)["transactions"]) data.transactions.push_back(Transaction::fromJson(e));
  return data;
}

// The entries' list is read apart from the rest of the text; whatever the text's shape, the
// entries are those the generic reader finds, and a text it refuses is refused.
TEST(LedgerJsonFile, EntriesReadAsTheGenericReaderReadsThem) {
  // Brackets, braces and quotes inside texts check that the list's end is found by structure and
  // not by the first "]" in the text.
  Transaction odd = entry("a");
  // Adds a nested member holding -0.0 and texts made only of brackets and quotes.
  odd.setMember("note", Json{{"list", Json::array({"]", "}", "\"[{"})}, {"n", -0.0}});
  odd.setText(Transaction::Field::Description, "Caf\u00e9 \\ \"chez\" [Paul] {x}");
  // The hash "h]" places a bracket after the list as well.
  const std::string written = ledgerJsonText(LedgerData{1, {odd, entry("b")}, defaultLedgerConfig(), {"h]"}});
  const std::vector<std::string> texts = {
      written,
      R"({"transactions":[{"id":"x","montant":-0}],"version":2})",
      R"({"config":{"cibles":{"a]":1}},"transactions":[{"id":"[x]"}],"importedHashes":["}"]})",
      R"({"transactions":[{"id":"first"}],"transactions":[{"id":"last"}]})",
      R"({"transactions":[],"transactio\u006es":[{"id":"escaped name"}]})",
      R"({"transactions":[1,{"id":"a"},null]})",
      R"( { "transactions" : [ { "id" : "spaced" } ] } )",
      R"({"transactions":[]} trailing)",
      R"({"transactions":[{"id":}]})",
      R"({"transactions":[{"id":"a"}])",
      R"({"transactions":[{"id":"a"}],"config":})",
  };
  for (const std::string& text : texts) {
    Result<LedgerData> read = parseLedgerJson(text);
    Result<LedgerData> generic = readGenerically(text);
    // Both readers must accept or refuse the same texts: trailing text, a missing value, an
    // unclosed object, a repeated or escaped key name.
    ASSERT_EQ(read.ok(), generic.ok()) << text;
    if (read.ok()) {
      // Only the records are compared. The generic helper reads nothing besides them.
      EXPECT_EQ(read->transactions, generic->transactions) << text;
    }
  }
  Result<LedgerData> back = parseLedgerJson(written);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->importedHashes, std::vector<std::string>{"h]"});
  EXPECT_EQ(back->transactions.front().description(), "Caf\u00e9 \\ \"chez\" [Paul] {x}");
  // The version given after the list is still read.
  EXPECT_EQ(parseLedgerJson(texts[1])->version, 2);
}

TEST(LedgerJsonFile, IncomingEntriesGetWhatTheVaultNeeds) {
  std::vector<Transaction> entries = {Transaction::fromJson(Json::parse(R"({"date": "2025-01-28", "montant": 1})")),
                                      Transaction::fromJson(Json::parse(R"({"id": "", "cycle": "x"})")), entry("ok")};
  // The first two entries lack an id, so 2 are repaired. The complete third entry is not counted.
  EXPECT_EQ(repairIncomingEntries(entries, "2025-05-05T00:00:00.000Z"), 2);
  EXPECT_EQ(entries[0].id().size(), 36u);
  // With no cycle, one is set from the entry. Its date 2025-01-28 gives "2025 février".
  EXPECT_EQ(entries[0].cycle(), "2025 février");
  // The repair time is given as `updatedAt` to an entry that has none.
  EXPECT_EQ(entries[0].updatedAt(), "2025-05-05T00:00:00.000Z");
  // An existing cycle is kept, and only the empty id is replaced.
  EXPECT_EQ(entries[1].cycle(), "x");
  // Each repaired entry gets its own new id.
  EXPECT_NE(entries[0].id(), entries[1].id());
  EXPECT_EQ(entries[2], entry("ok"));
}

}  // namespace
}  // namespace orvane
