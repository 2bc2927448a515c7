// The vault's files: exact texts, cycle keys, reading back, migration.
#include <gtest/gtest.h>

#include <memory>

#include "common/JsonText.h"
#include "vault/CycleFileKey.h"
#include "vault/ReadThreads.h"
#include "vault/VaultFormat.h"
#include "vault/VaultMigration.h"

namespace orvane {
namespace {

// Builds a live transaction whose description, panier and sous-catégorie are the same in every
// call, so test records differ only in id, date, cycle label, montant and updatedAt. The
// description holds accented letters and guillemets, so every written file carries multi-byte
// UTF-8. The default updatedAt lets two calls with equal arguments compare equal.
Transaction entry(const std::string& id, const std::string& date, const std::string& cycle, double montant,
                  const std::string& updatedAt = "2025-01-10T10:00:00.000Z") {
  Transaction t;
  t.setText(Transaction::Field::Id, id);
  t.setText(Transaction::Field::Date, date);
  t.setText(Transaction::Field::Cycle, cycle);
  t.setText(Transaction::Field::Description, "Café « noir »");
  t.setMontant(montant);
  t.setText(Transaction::Field::Panier, "Envie");
  t.setText(Transaction::Field::SousCategorie, "Sortie");
  t.setText(Transaction::Field::UpdatedAt, updatedAt);
  return t;
}

// Collects the paths of a VaultFiles in its iteration order and drops the texts, so tests can
// compare file order against an expected list.
std::vector<std::string> paths(const VaultFiles& files) {
  std::vector<std::string> out;
  for (const auto& [p, t] : files) out.push_back(p);
  return out;
}

// A year followed by a French month name gives year-month, matched regardless of case and accents:
// "2025 FÉVRIER" gives "2025-02". Any other label is folded instead, with lower case, accents
// removed and each run of white space turned into one dash. So "  Été  2025 " gives "-ete-2025-",
// and "Hors cycle" gives "hors-cycle".
TEST(CycleFileKey, MonthLabelsAndOtherLabels) {
  struct Case {
    const char* label;
    const char* key;
  };
  const Case cases[] = {
      {"2025 février", "2025-02"},
      {"2025 Fevrier", "2025-02"},
      {"2025 FÉVRIER", "2025-02"},
      {"2025 janvier", "2025-01"},
      {"2024 décembre", "2024-12"},
      {"2025 août", "2025-08"},
      {"Cycle 2025\u00a0mars", "2025-03"},  // any white space, text around
      {"2025  mai extra", "2025-05"},
      {"Hors cycle", "hors-cycle"},
      {"  Été  2025 ", "-ete-2025-"},
      {"2025 brumaire", "2025-brumaire"},  // the first match decides: not a month, whole label
      {"", ""},
  };
  // The label is streamed into the failure message, so a failing case names its input.
  for (const Case& c : cases) EXPECT_EQ(cycleFileKey(c.label), c.key) << c.label;
}

// Slashes and backslashes become dashes, and a key made only of dots has each dot turned into a
// dash. A key placed under cycles/ can therefore hold no separator and can never be "." or "..".
TEST(CycleFileKey, LabelsFromOutsideNeverNameAnotherFolder) {
  struct Case {
    const char* label;
    const char* key;
  };
  const Case cases[] = {
      {"../../etc/passwd", "..-..-etc-passwd"},
      {"a/b", "a-b"},
      {"a\\b", "a-b"},
      {".", "-"},
      {"..", "--"},
      {"...", "---"},
  };
  for (const Case& c : cases) EXPECT_EQ(cycleFileKey(c.label), c.key) << c.label;
  // A 300-byte ASCII label is cut to 200 bytes, the longest key.
  const std::string longLabel(300, 'e');
  EXPECT_EQ(cycleFileKey(longLabel).size(), 200u);
  // The dots-only rule looks at the key after its cut to 200 bytes.
  EXPECT_EQ(cycleFileKey(std::string(200, '.') + "a"), std::string(200, '-'));
  // Here 199 dots plus "a" already fit in 200 bytes, so the key keeps its letter, is not
  // dots-only, and stays as given. In the line above, 201 bytes were cut to 200 dots, which then
  // all became dashes.
  EXPECT_EQ(cycleFileKey(std::string(199, '.') + "a"), std::string(199, '.') + "a");
  std::string accented;
  for (int i = 0; i < 150; ++i) accented += "\xc3\xa6";  // "æ" stays two bytes after folding
  const std::string cut = cycleFileKey(accented);
  // 150 two-byte characters make 300 bytes. The cut keeps exactly 100 whole characters, so the key
  // ends on a complete character rather than half of one.
  EXPECT_EQ(cut.size(), 200u);
  EXPECT_TRUE(cut.ends_with("\xc3\xa6"));
}

// Even an empty snapshot writes five files in a fixed order: marker, meta, config, imported
// hashes, reconcile. With no transactions, no cycles/ file appears.
TEST(VaultFiles, EmptySnapshotGivesTheFiveFixedFilesExactly) {
  VaultSnapshot snap;
  snap.config = defaultLedgerConfig();
  snap.configUpdatedAt = "2025-01-02T03:04:05.006Z";
  snap.meta = {"sid", "2025-01-01T00:00:00.000Z", "dev-1", "2025-01-02T00:00:00.000Z", Json::object()};
  snap.version = 7;
  const VaultFiles files = toVaultFiles(snap);
  EXPECT_EQ(paths(files), (std::vector<std::string>{".orvane", "meta.json", "config.json", "imported-hashes.json",
                                                    "reconcile.json"}));
  // The marker is "1" even though snap.version is 7, so the written marker does not follow the
  // snapshot's version.
  EXPECT_EQ(*files.find(".orvane"), "1");
  // Objects are indented by two spaces, one member per line, with no trailing newline. The empty
  // Json object given as the last meta field adds no member.
  EXPECT_EQ(*files.find("meta.json"),
            "{\n  \"storeId\": \"sid\",\n  \"createdAt\": \"2025-01-01T00:00:00.000Z\",\n  \"lastDevice\": \"dev-1\",\n"
            "  \"lastWriteAt\": \"2025-01-02T00:00:00.000Z\"\n}");
  EXPECT_EQ(*files.find("config.json"),
            "{\n  \"cibles\": {\n    \"Besoin\": 35,\n    \"Envie\": 20,\n    \"Développement\": 10,\n"
            "    \"Épargne\": 35\n  },\n  \"updatedAt\": \"2025-01-02T03:04:05.006Z\"\n}");
  // An empty array is written as "[]" on one line, while a filled one puts each item on its own
  // indented line.
  EXPECT_EQ(*files.find("imported-hashes.json"), "[]");
  EXPECT_EQ(*files.find("reconcile.json"), "[]");
}

// Each transaction goes to cycles/<key>.json, and files come in the order their key first appears.
// "c" is in février, so 2025-02 precedes 2025-01, and "2025 Février" joins the same file. Within a
// file, records keep snapshot order, tombstones included.
TEST(VaultFiles, EntriesGroupByKeyInFirstOccurrenceOrderAndKeepTombstones) {
  VaultSnapshot snap;
  Transaction removed = entry("b", "2025-01-20", "2025 janvier", -3);
  removed.setText(Transaction::Field::DeletedAt, "2025-01-21T00:00:00.000Z");
  snap.transactions = {entry("c", "2025-01-28", "2025 février", 1.5), removed,
                       entry("a", "2025-01-05", "2025 janvier", -12.25), entry("d", "2025-02-01", "2025 Février", 2)};
  snap.importedHashes = {"h1", "h2"};
  const VaultFiles files = toVaultFiles(snap);
  EXPECT_EQ(paths(files), (std::vector<std::string>{".orvane", "meta.json", "config.json", "imported-hashes.json",
                                                    "reconcile.json", "cycles/2025-02.json", "cycles/2025-01.json"}));
  EXPECT_EQ(*files.find("imported-hashes.json"), "[\n  \"h1\",\n  \"h2\"\n]");
  // The cycle file is the array of records written at depth 1, byte for byte.
  std::string expected = "[\n  ";
  // Depth 1 indents the record's members one level deeper than the array's items, so the record
  // lines up inside the array text.
  removed.appendJsonText(expected, 1);
  expected += ",\n  ";
  entry("a", "2025-01-05", "2025 janvier", -12.25).appendJsonText(expected, 1);
  expected += "\n]";
  EXPECT_EQ(*files.find("cycles/2025-01.json"), expected);
  // A tombstone is written with its deletedAt member, not left out.
  EXPECT_NE(files.find("cycles/2025-01.json")->find("\"deletedAt\": \"2025-01-21T00:00:00.000Z\""), std::string::npos);
  // Same text as the generic writer gives for the same JSON.
  Json arr = Json::array({removed.toJson(), entry("a", "2025-01-05", "2025 janvier", -12.25).toJson()});
  EXPECT_EQ(*files.find("cycles/2025-01.json"), toJsonText(arr));

  // Reading goes file by file in listed order, so the result is c, d (2025-02), then b, a
  // (2025-01), not the snapshot's order.
  Result<VaultSnapshot> back = fromVaultFiles(files);
  ASSERT_TRUE(back.ok()) << back.error().message;
  ASSERT_EQ(back->transactions.size(), 4u);
  EXPECT_EQ(back->transactions[0], snap.transactions[0]);
  EXPECT_EQ(back->transactions[1], snap.transactions[3]);  // file order: 2025-02 first
  EXPECT_EQ(back->transactions[2], removed);
  EXPECT_TRUE(back->transactions[2].isTombstone());
  EXPECT_EQ(back->importedHashes, snap.importedHashes);
}

// An empty label gives the empty key and thus the file name "cycles/.json". The reader accepts
// that name and returns the entry unchanged.
TEST(VaultFiles, EmptyCycleLabelRoundTripsThroughDotJson) {
  VaultSnapshot snap;
  snap.transactions = {entry("x", "", "", 4)};
  const VaultFiles files = toVaultFiles(snap);
  ASSERT_TRUE(files.contains("cycles/.json"));
  Result<VaultSnapshot> back = fromVaultFiles(files);
  ASSERT_TRUE(back.ok());
  ASSERT_EQ(back->transactions.size(), 1u);
  EXPECT_EQ(back->transactions[0], snap.transactions[0]);
}

// Reading keeps only cibles from config and moves updatedAt into configUpdatedAt, so "theme" is
// lost on the next write. Unknown entry members such as "zeta" are kept with their nesting and
// position, between id and montant.
TEST(VaultFiles, ReadingKeepsUnknownEntryMembersAndDropsExtraConfigMembers) {
  VaultFiles files;
  files.set("config.json", R"({"cibles": {"Besoin": 50}, "theme": "dark", "updatedAt": "2025-02-02T00:00:00.000Z"})");
  files.set("cycles/2025-01.json", R"([{"id": "a", "zeta": [1, {"b": null}], "montant": -1}])");
  Result<VaultSnapshot> snap = fromVaultFiles(files);
  ASSERT_TRUE(snap.ok());
  // The config's Json holds neither updatedAt, which lives in configUpdatedAt, nor the dropped
  // theme.
  EXPECT_EQ(snap->config.toJson().dump(), R"({"cibles":{"Besoin":50}})");
  EXPECT_EQ(snap->configUpdatedAt, "2025-02-02T00:00:00.000Z");
  const VaultFiles again = toVaultFiles(*snap);
  EXPECT_EQ(again.find("config.json")->find("theme"), std::string::npos);
  EXPECT_EQ(*again.find("cycles/.json"),  // no cycle member: the empty key
            "[\n  {\n    \"id\": \"a\",\n    \"zeta\": [\n      1,\n      {\n        \"b\": null\n      }\n    ],\n"
            "    \"montant\": -1\n  }\n]");
}

// Missing files fall back: configUpdatedAt to the epoch, meta to its default, reconcile to empty,
// and version to VAULT_FORMAT_VERSION when no marker is present. An empty meta.json counts as
// missing, whereas an empty cycle file fails the read.
TEST(VaultFiles, MissingFilesGiveDefaults) {
  VaultFiles files;
  files.set("config.json", R"({"cibles": {"Besoin": 50}})");
  files.set("meta.json", "");
  Result<VaultSnapshot> snap = fromVaultFiles(files);
  ASSERT_TRUE(snap.ok());
  EXPECT_EQ(snap->configUpdatedAt, "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(snap->meta, VaultMeta{});
  EXPECT_TRUE(snap->reconcile.empty());
  EXPECT_EQ(snap->version, VAULT_FORMAT_VERSION);

  // Migrating an empty vault adds only the marker, so this read sees no config file and gets the
  // default config.
  Result<VaultSnapshot> none = fromVaultFiles(migrateVaultFiles(VaultFiles{}).files);
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->transactions.empty());
  EXPECT_EQ(none->config, defaultLedgerConfig());
  EXPECT_EQ(none->configUpdatedAt, kEarliestTimestamp);
  EXPECT_EQ(none->meta, VaultMeta{});
}

// Each bad text fails the whole read with a non-empty message, and the out parameter receives the
// failing path. An empty cycle file and a top-level object both count as invalid.
TEST(VaultFiles, InvalidFilesFailAndNameThemselves) {
  struct Case {
    const char* path;
    const char* text;
  };
  const Case cases[] = {{"cycles/2025-01.json", ""},
                        {"cycles/2025-01.json", "{\"id\": 1}"},
                        {"cycles/2025-01.json", "[{"},
                        {"meta.json", "{oops"},
                        {"config.json", "nope"},
                        {"reconcile.json", "[1,"},
                        {"imported-hashes.json", "[\"a\" \"b\"]"}};
  for (const Case& c : cases) {
    // A fresh VaultFiles per case leaves only one file that can be blamed.
    VaultFiles files;
    files.set(".orvane", "1");
    files.set(c.path, c.text);
    std::string failed;
    Result<VaultSnapshot> snap = fromVaultFiles(files, &failed);
    ASSERT_FALSE(snap.ok()) << c.path << " " << c.text;
    EXPECT_FALSE(snap.error().message.empty());
    EXPECT_EQ(failed, c.path);
  }
  // Other paths under cycles/ are not read.
  VaultFiles files;
  files.set("cycles/notes.txt", "not json");
  files.set("cycles/sub/x.json", "[]");  // read: it ends in .json (a backend never lists it)
  // The read succeeds: notes.txt is skipped because it does not end in .json, and "[]" is a valid
  // cycle file with no entries.
  EXPECT_TRUE(fromVaultFiles(files).ok());
}

// With no marker, migration reports a change and adds only ".orvane" set to "1".
TEST(VaultMigration, StepsAndMarkers) {
  VaultFiles none;
  MigratedVaultFiles m = migrateVaultFiles(none);
  EXPECT_TRUE(m.changed);
  EXPECT_EQ(paths(m.files), std::vector<std::string>{".orvane"});
  EXPECT_EQ(*m.files.find(".orvane"), "1");

  struct Case {
    const char* marker;
    bool changed;
  };
  // Markers at or above the current format ("1", "2") are left as they are. An empty marker, "0"
  // and a non-number are rewritten to "1". meta.json passes through untouched in every case.
  const Case cases[] = {{"", true}, {"0", true}, {"1", false}, {"2", false}, {"abc", true}};
  for (const Case& c : cases) {
    VaultFiles files;
    files.set(".orvane", c.marker);
    files.set("meta.json", "{}");
    MigratedVaultFiles out = migrateVaultFiles(files);
    EXPECT_EQ(out.changed, c.changed) << c.marker;
    EXPECT_EQ(*out.files.find(".orvane"), c.changed ? "1" : c.marker);
    EXPECT_EQ(*out.files.find("meta.json"), "{}");
  }
  // A version below 0 counts as 0: one step, not a billion.
  for (const char* negative : {"-1", "-1e9", "-3e9", "-1e300"}) {
    VaultFiles files;
    files.set(".orvane", negative);
    // The marker is read as a number, so exponent forms count, and even one far below int range
    // lands on "1" after a single step.
    MigratedVaultFiles out = migrateVaultFiles(files);
    EXPECT_TRUE(out.changed) << negative;
    EXPECT_EQ(*out.files.find(".orvane"), "1") << negative;
  }
  VaultFiles two;
  two.set(".orvane", "2");
  // A vault marked 2 reads with version 2, yet writing it back stamps "1".
  Result<VaultSnapshot> snap = fromVaultFiles(migrateVaultFiles(two).files);
  ASSERT_TRUE(snap.ok());
  EXPECT_EQ(snap->version, 2);
  EXPECT_EQ(*toVaultFiles(*snap).find(".orvane"), "1");
}

// A sequence of vault states as other devices could leave them, each read with one memo carried
// along and without any: the memo never gives anything a fresh read would not.
TEST(CycleFileMemo, NeverServesRecordsOfAnotherText) {
  // Every snapshot here has the default config, so the fixed files stay the same across states.
  auto snapshotWith = [](std::vector<Transaction> entries) {
    VaultSnapshot s;
    s.transactions = std::move(entries);
    s.config = defaultLedgerConfig();
    return s;
  };
  // start supplies the fixed files and the exact texts of a January and a February cycle file.
  const VaultFiles start = toVaultFiles(
      snapshotWith({entry("a", "2025-01-05", "2025 janvier", -12.5), entry("b", "2025-02-03", "2025 février", -7.25)}));
  const std::string jan = *start.find("cycles/2025-01.json");
  const std::string feb = *start.find("cycles/2025-02.json");

  // Builds a vault from start's non-cycle files plus the given cycle files, so each state differs
  // from start only under cycles/.
  auto with = [&](std::vector<std::pair<std::string, std::string>> cycles) {
    VaultFiles files;
    for (const auto& [path, text] : start) {
      if (!path.starts_with("cycles/")) files.set(path, text);
    }
    for (auto& [path, text] : cycles) files.set(std::move(path), std::move(text));
    return files;
  };
  std::string janSameLength = jan;  // another device changed one digit: same length, other value
  // "-12.5" and "-12.6" are both five bytes, so the new text has the same length, and a memo check
  // on length alone would wrongly pass.
  janSameLength.replace(janSameLength.find("-12.5"), 5, "-12.6");
  // A hand-written file with another id and another layout, placed in the same cycle.
  const std::string febOther = "[{\"id\": \"z\", \"cycle\": \"2025 février\", \"montant\": 3}]";

  struct Case {
    const char* what;
    VaultFiles files;
  };
  const Case states[] = {
      {"first read", with({{"cycles/2025-01.json", jan}, {"cycles/2025-02.json", feb}})},
      {"read again unchanged", with({{"cycles/2025-01.json", jan}, {"cycles/2025-02.json", feb}})},
      {"same length, other value", with({{"cycles/2025-01.json", janSameLength}, {"cycles/2025-02.json", feb}})},
      {"file removed", with({{"cycles/2025-01.json", janSameLength}})},
      {"path back with other entries",
       with({{"cycles/2025-01.json", janSameLength}, {"cycles/2025-02.json", febOther}})},
      {"texts swapped between paths",
       with({{"cycles/2025-01.json", febOther}, {"cycles/2025-02.json", janSameLength}})},
      {"invalid file", with({{"cycles/2025-01.json", "[{\"id\": "}, {"cycles/2025-02.json", janSameLength}})},
      {"back to the first texts", with({{"cycles/2025-01.json", jan}, {"cycles/2025-02.json", feb}})},
      {"empty file", with({{"cycles/2025-01.json", ""}, {"cycles/2025-02.json", feb}})},
      {"emptied vault", with({})},
  };
  // One memo is carried through all states in order, so each read may reuse what the state before
  // left in it.
  CycleFileMemo memo;
  for (const Case& c : states) {
    SCOPED_TRACE(c.what);
    const Result<VaultSnapshot> fresh = fromVaultFiles(c.files);
    // nullptr asks for no failed path, which isolates the memo as the only difference from the
    // fresh read.
    const Result<VaultSnapshot> memoised = fromVaultFiles(c.files, nullptr, &memo);
    // A failure must agree too, down to its message.
    ASSERT_EQ(fresh.ok(), memoised.ok());
    if (!fresh.ok()) {
      EXPECT_EQ(fresh.error().message, memoised.error().message);
      continue;
    }
    EXPECT_EQ(*fresh, *memoised);
    // Counts this state's cycle files. Removed paths must leave the memo, and the emptied vault
    // must leave it empty.
    size_t cycleFiles = 0;
    for (const auto& [path, text] : c.files) cycleFiles += path.starts_with("cycles/") ? 1 : 0;
    EXPECT_EQ(memo.size(), cycleFiles);  // no path outlives its file
  }
}

// After only February's text changes, January's record is the very record read before, while
// February's is rebuilt. A read without a memo shares nothing with earlier reads.
TEST(CycleFileMemo, ReusesTheRecordsOfAnUnchangedFileOnly) {
  VaultSnapshot s;
  s.transactions = {entry("a", "2025-01-05", "2025 janvier", -12.5), entry("b", "2025-02-03", "2025 février", -7)};
  VaultFiles files = toVaultFiles(s);
  CycleFileMemo memo;
  const VaultSnapshot first = *fromVaultFiles(files, nullptr, &memo);
  std::string feb = *files.find("cycles/2025-02.json");
  // "-7" becomes "-8", so the length is unchanged and only the content tells the texts apart.
  feb.replace(feb.find("-7"), 2, "-8");
  files.set("cycles/2025-02.json", feb);
  const VaultSnapshot second = *fromVaultFiles(files, nullptr, &memo);
  ASSERT_EQ(second.transactions.size(), 2u);
  EXPECT_TRUE(second.transactions[0].sharesRecordWith(first.transactions[0]));
  EXPECT_FALSE(second.transactions[1].sharesRecordWith(first.transactions[1]));
  EXPECT_EQ(second.transactions[1].montant(), -8);
  // Without a memo, even an identical text yields new records.
  EXPECT_FALSE(fromVaultFiles(files).value().transactions[0].sharesRecordWith(first.transactions[0]));
}

// The memo and the records read through it share the file's text: the records stay whole once the
// memo and the files are gone, and one whose texts had escapes reads as the others.
TEST(CycleFileMemo, RecordsOutliveTheMemoAndTheFiles) {
  VaultSnapshot s;
  s.config = defaultLedgerConfig();
  s.transactions = {entry("a", "2025-01-05", "2025 janvier", -12.5), entry("b", "2025-01-06", "2025 janvier", -7)};
  s.transactions[1].setText(Transaction::Field::Description, "« guillemets » \"dits\"\t\\ fin");
  const VaultFiles written = toVaultFiles(s);
  std::vector<Transaction> kept;
  {
    auto memo = std::make_unique<CycleFileMemo>();
    VaultFiles files = written;
    // The files are moved in, so the read can take over their texts instead of copying them.
    Result<VaultSnapshot> read = fromVaultFiles(std::move(files), nullptr, memo.get());
    ASSERT_TRUE(read.ok());
    kept = read->transactions;
  }
  EXPECT_EQ(kept, s.transactions);
  // Quotes, the tab and the backslash come back unescaped.
  EXPECT_EQ(kept[1].description(), "« guillemets » \"dits\"\t\\ fin");
  s.transactions = kept;
  // Writing the kept records reproduces every written file exactly.
  EXPECT_EQ(toVaultFiles(s), written);
}

}  // namespace
}  // namespace orvane

namespace orvane {
namespace {

// Files that other devices, a file-sync tool or a person could have left: the read refuses what
// it cannot hold and takes the rest whole.
TEST(VaultFiles, AnEntryNestedDeeperThanTheLimitFailsTheReadNamingItsFile) {
  // 25 000 nested arrays and 255 nested arrays must both fail with the same depth message naming
  // the file. With the file array and the entry, 255 arrays make 257 levels, one over 256.
  const std::string deep = R"([{"id":"x","x":)" + std::string(25000, '[') + std::string(25000, ']') + "}]";  // 50 kB
  for (const std::string& text : {deep, R"([{"id":"x","x":)" + std::string(255, '[') + std::string(255, ']') + "}]"}) {
    VaultFiles files;
    files.set("cycles/2025-01.json", text);
    std::string failedPath;
    Result<VaultSnapshot> snap = fromVaultFiles(files, &failedPath);
    ASSERT_FALSE(snap.ok());
    EXPECT_EQ(snap.error().message,
              "Fichier « cycles/2025-01.json » illisible : données JSON imbriquées sur plus de 256 niveaux.");
    EXPECT_EQ(failedPath, "cycles/2025-01.json");
  }
  // At the limit (file array, entry, then 254 levels): read, and written back the same.
  VaultFiles files;
  // 254 arrays plus the entry and the file array make exactly 256 levels, the most that is
  // accepted.
  files.set("cycles/2025-01.json", R"([{"id":"x","x":)" + std::string(254, '[') + std::string(254, ']') + "}]");
  Result<VaultSnapshot> snap = fromVaultFiles(files);
  ASSERT_TRUE(snap.ok()) << snap.error().message;
  ASSERT_EQ(snap->transactions.size(), 1u);
  const VaultFiles written = toVaultFiles(*snap);
  Result<VaultSnapshot> again = fromVaultFiles(written);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->transactions, snap->transactions);

  VaultFiles meta;
  // The depth limit also applies to meta.json, whose name appears in the message within
  // guillemets.
  meta.set("meta.json", R"({"storeId":)" + std::string(300, '[') + std::string(300, ']') + "}");
  Result<VaultSnapshot> badMeta = fromVaultFiles(meta);
  ASSERT_FALSE(badMeta.ok());
  EXPECT_NE(badMeta.error().message.find("« meta.json »"), std::string::npos);
}

// 16 000 distinct labels fold to "cycle-<n>", one file each. The extra "again" entry joins cycle
// 7's file rather than making a new one.
TEST(VaultFiles, SixteenThousandCycleKeysGiveOneFileEach) {
  constexpr int kKeys = 16000;
  VaultSnapshot snap;
  for (int i = 0; i < kKeys; ++i) {
    snap.transactions.push_back(entry("id" + std::to_string(i), "2025-01-05", "cycle " + std::to_string(i), -1));
  }
  snap.transactions.push_back(entry("again", "2025-01-05", "cycle 7", -2));
  const VaultFiles files = toVaultFiles(snap);
  ASSERT_EQ(files.size(), 5u + kKeys);
  // Index 5 is the first cycle file, right after the five fixed files.
  EXPECT_EQ(files.entries()[5].first, "cycles/cycle-0.json");
  EXPECT_EQ(files.entries().back().first, "cycles/cycle-15999.json");
  Result<VaultSnapshot> back = fromVaultFiles(files);
  ASSERT_TRUE(back.ok());
  ASSERT_EQ(back->transactions.size(), static_cast<size_t>(kKeys) + 1);
  // Cycles 0 to 6 fill indexes 0 to 6 with one entry each. Cycle 7's own entry sits at 7 and
  // "again" follows it at 8.
  EXPECT_EQ(back->transactions[8].id(), "again");  // grouped with cycle 7, after it
}

TEST(VaultFiles, ALargeVaultReadsInFileOrderAndNamesTheFirstFileThatFails) {
  // A vault of 30 000 entries (about 7 MB), read with and without a memo, its files copied or
  // taken over.
  VaultSnapshot snap;
  // 60 cycles of 500 entries each, with montant -i.
  for (int cycle = 0; cycle < 60; ++cycle) {
    for (int i = 0; i < 500; ++i) {
      const std::string id = std::to_string(cycle) + "-" + std::to_string(i);
      snap.transactions.push_back(entry(id, "2025-01-05", "cycle " + std::to_string(cycle), -i));
    }
  }
  const VaultFiles files = toVaultFiles(snap);
  CycleFileMemo memo;
  // Four reads: the files copied or moved, each with no memo or with the shared memo. The second
  // memo read can reuse the first's records.
  for (bool takeOver : {false, true}) {
    for (CycleFileMemo* withMemo : {static_cast<CycleFileMemo*>(nullptr), &memo}) {
      Result<VaultSnapshot> back =
          takeOver ? fromVaultFiles(VaultFiles(files), nullptr, withMemo) : fromVaultFiles(files, nullptr, withMemo);
      ASSERT_TRUE(back.ok());
      EXPECT_EQ(back->transactions, snap.transactions);
    }
  }
  VaultFiles broken = files;
  // Cycle files are listed cycle-0 to cycle-59, so cycle-10 is the first failure in file order,
  // even though cycle-40 was broken first.
  broken.set("cycles/cycle-40.json", "[{");
  broken.set("cycles/cycle-10.json", "{}");
  // The lone byte makes the id invalid UTF-8, which also fails, but this file comes after
  // cycle-10.
  broken.set("cycles/cycle-11.json", "[{\"id\": \"caf\xe9\"}]");
  for (bool takeOver : {false, true}) {
    std::string failed;
    Result<VaultSnapshot> back =
        takeOver ? fromVaultFiles(VaultFiles(broken), &failed) : fromVaultFiles(broken, &failed);
    ASSERT_FALSE(back.ok());
    EXPECT_EQ(failed, "cycles/cycle-10.json");
  }
}

// A large read parses its cycle files on several threads: it gives what reading the same files
// one at a time gives, the snapshot or the first failure in file order with its message and path,
// whichever file a thread reaches first, and whatever the number of threads.
TEST(VaultFiles, ALargeReadGivesWhatAReadFileByFileGives) {
  VaultSnapshot snap;
  // 24 cycles of 400 entries. Montants are multiples of 0.25, which doubles hold exactly, so
  // records compare equal after reading.
  for (int cycle = 0; cycle < 24; ++cycle) {
    for (int i = 0; i < 400; ++i) {
      const std::string id = std::to_string(cycle) + "-" + std::to_string(i);
      snap.transactions.push_back(entry(id, "2025-01-05", "cycle " + std::to_string(cycle), -i * 0.25));
    }
  }
  const VaultFiles files = toVaultFiles(snap);
  // Copies the vault and replaces the given paths' texts.
  const auto withFile = [&files](std::vector<std::pair<std::string, std::string>> changes) {
    VaultFiles changed = files;
    for (auto& [path, text] : changes) changed.set(path, std::move(text));
    return changed;
  };
  // Entries the fast reader leaves to the generic one (escapes, a nested member, a huge number).
  const std::string generic =
      R"([{"id": "\u00e9t\u00e9", "extra": {"a": [1, 2]}, "montant": 123456789012345678901234567890}])";
  const struct {
    const char* what;
    VaultFiles files;
    const char* failedPath;  // empty: the read succeeds
  } cases[] = {
      {"intact", files, ""},
      {"one file for the generic reader", withFile({{"cycles/cycle-7.json", generic}}), ""},
      {"broken near the end", withFile({{"cycles/cycle-22.json", "[{"}}), "cycles/cycle-22.json"},
      {"broken first file", withFile({{"cycles/cycle-0.json", "[1, 2"}}), "cycles/cycle-0.json"},
      {"later failure before an earlier one",
       withFile({{"cycles/cycle-20.json", "[{"}, {"cycles/cycle-3.json", "{\"a\": 1}"}}), "cycles/cycle-3.json"},
      {"malformed UTF-8 and a bad file after it",
       withFile({{"cycles/cycle-12.json", "[{\"id\": \"caf\xe9\"}]"}, {"cycles/cycle-13.json", "]"}}),
       "cycles/cycle-12.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // File by file, on the calling thread.
    VaultFiles fixed;
    for (const auto& [path, text] : c.files) {
      if (!path.starts_with("cycles/")) fixed.set(path, text);
    }
    std::string failedOne;
    // The reader starts from the fixed files. addCycleFile parses one file and, when it returns
    // entries, the loop appends them to the reader's snapshot itself.
    VaultFilesReader oneByOne(fixed, &failedOne);
    for (const auto& [path, text] : c.files) {
      if (std::vector<Transaction>* read = oneByOne.addCycleFile(path, text)) {
        oneByOne.snapshot().transactions.insert(oneByOne.snapshot().transactions.end(), read->begin(), read->end());
      }
    }
    // finish gives the snapshot, or the first recorded failure with its path left in failedOne.
    Result<VaultSnapshot> expected = oneByOne.finish();
    // The expected result must itself match the case: success exactly when no failed path is
    // given.
    ASSERT_EQ(expected.ok(), std::string_view(c.failedPath).empty());
    if (!expected.ok()) {
      EXPECT_EQ(failedOne, c.failedPath);
    }
    // One thread, as many as the machine has, and more threads than files of some cases' failures.
    for (unsigned threads : {1U, 0U, 4U}) {
      SCOPED_TRACE(threads);
      // Each count is set just before the two reads.
      setCycleFileReadThreads(threads);
      std::string failed;
      Result<VaultSnapshot> whole = fromVaultFiles(c.files, &failed);
      // The same through the memo, files taken over.
      CycleFileMemo memo;
      std::string failedMemo;
      Result<VaultSnapshot> memoRead = fromVaultFiles(VaultFiles(c.files), &failedMemo, &memo);
      // The default is restored before any ASSERT can end the test early, so later tests never run
      // with this case's thread count.
      setCycleFileReadThreads(0);
      ASSERT_EQ(whole.ok(), expected.ok());
      ASSERT_EQ(memoRead.ok(), expected.ok());
      // Each threaded read, with or without the memo, must give the sequential result.
      // Transactions must be equal on success; message and path must be equal on failure.
      if (expected.ok()) {
        EXPECT_EQ(whole->transactions, expected->transactions);
        EXPECT_EQ(memoRead->transactions, expected->transactions);
      } else {
        EXPECT_EQ(whole.error().message, expected.error().message);
        EXPECT_EQ(failed, failedOne);
        EXPECT_EQ(failedMemo, failedOne);
      }
    }
  }
}

}  // namespace
}  // namespace orvane
