/*
 * Drives GoogleDriveBackend against FakeGoogle on the loopback address through a real
 * SoupHttpClient, then reads the fake's request log to check the exact Drive calls: their queries,
 * bodies, headers, order and count. Each test gets a fresh fake with a "Budget" folder under root
 * as the vault, and one FakeAuth whose token the fake accepts. backend() builds a new backend over
 * that same fake and auth, so caches start empty per backend while Drive's contents persist.
 * DriveSyncTest builds on this to run VaultSync between several devices sharing the fake Drive,
 * with latency switched on to make their requests overlap.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <latch>
#include <thread>

#include "common/JsonText.h"
#include "google/GoogleDriveBackend.h"
#include "platform/SoupHttpClient.h"
#include "tests/google/FakeGoogle.h"
#include "vault/Merge.h"
#include "vault/VaultFormat.h"
#include "vault/VaultSync.h"

namespace orvane {
namespace {

using test::FakeGoogle;
using test::FakeRequest;

// The folder MIME type, used here only to build the expected query strings and folder-creation
// bodies.
constexpr const char* kFolder = "application/vnd.google-apps.folder";

// Hands out a token the fake accepts, or a fixed failure; counts the calls.
class FakeAuth final : public DriveAuth {
 public:
  // Issued once, so every call returns the same accepted token and tests can compare it with the
  // Authorization header they received.
  explicit FakeAuth(FakeGoogle& fake) : token_(fake.issueAccessToken()) {}
  // Counts every call, including failing ones; the failure is checked first, so a set failure
  // makes the backend stop before any request leaves.
  Result<std::string> getAccessToken() override {
    ++calls;
    if (failure) return *failure;
    return token_;
  }
  // Atomic because the backend may ask for tokens from several requests under way at once.
  std::atomic<int> calls{0};
  // Plain optional: tests set it only while no request is being sent.
  std::optional<Error> failure;

 private:
  std::string token_;
};

class GoogleDriveBackendTest : public ::testing::Test {
 protected:
  // The vault is a folder directly under the Drive root; its id is what each backend is built
  // with.
  void SetUp() override { vault_ = fake_.addFolder("root", "Budget"); }

  // A new backend each call, sharing auth_, http_ and the fake: no cached folder or file ids carry
  // over from an earlier one.
  std::unique_ptr<GoogleDriveBackend> backend() {
    return std::make_unique<GoogleDriveBackend>(auth_, http_, vault_, fake_.endpoints());
  }
  // Method and path only, query left out, so sequences of calls can be compared as plain strings.
  std::vector<std::string> summary() const {
    std::vector<std::string> out;
    for (const FakeRequest& r : fake_.driveRequests()) out.push_back(r.method + " " + r.path);
    return out;
  }

  // Declaration order matters: auth_ is initialized from fake_, so fake_ must be declared (and
  // thus built) before it.
  FakeGoogle fake_;
  SoupHttpClient http_;
  FakeAuth auth_{fake_};
  std::string vault_;
};

// An uncached write into a missing folder costs four calls: search folder, create folder, search
// file, create file.
TEST_F(GoogleDriveBackendTest, FirstCycleWriteCreatesTheFolderThenTheFileThenReplacesItsContent) {
  auto drive = backend();
  ASSERT_TRUE(drive->write("cycles/2025-01.json", "[]").ok());
  const auto requests = fake_.driveRequests();
  ASSERT_EQ(requests.size(), 4u);

  // Find folder.
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].path, "/drive/v3/files");
  EXPECT_EQ(requests[0].param("q"),
            "name = 'cycles' and '" + vault_ +
                "' in parents and mimeType = 'application/vnd.google-apps.folder' and trashed = false");
  EXPECT_EQ(requests[0].param("fields"), "files(id,name)");
  // The query must be fully percent-encoded: no raw spaces may reach the server.
  EXPECT_EQ(requests[0].rawQuery.find(' '), std::string::npos);
  // Spaces and "=" are encoded while single quotes are left literal, as the next test's
  // encodeUriComponent check also shows.
  EXPECT_NE(requests[0].rawQuery.find("%20%3D%20'cycles'%20and%20'"), std::string::npos) << requests[0].rawQuery;
  // This extra getAccessToken call is counted, which is why the total further down is six.
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer " + *auth_.getAccessToken());

  // Create folder.
  EXPECT_EQ(requests[1].method + " " + requests[1].path, "POST /drive/v3/files");
  EXPECT_EQ(requests[1].header("Content-Type"), "application/json");
  const Json folderBody = *parseJson(requests[1].body);
  EXPECT_EQ(folderBody["name"], "cycles");
  EXPECT_EQ(folderBody["parents"], Json::array({vault_}));
  EXPECT_EQ(folderBody["mimeType"], kFolder);
  const auto cycles = fake_.itemAt(vault_, "cycles");
  ASSERT_TRUE(cycles.has_value());

  // Find file in the new folder, then Create file (multipart).
  EXPECT_EQ(requests[2].param("q"), "name = '2025-01.json' and '" + cycles->id + "' in parents and trashed = false");
  EXPECT_EQ(requests[3].method + " " + requests[3].path, "POST /upload/drive/v3/files");
  // fields=id asks Drive to answer with the new file's id only, which the backend keeps for later
  // writes.
  EXPECT_EQ(requests[3].rawQuery, "uploadType=multipart&fields=id");
  EXPECT_EQ(requests[3].header("Content-Type"), "multipart/related; boundary=qz-boundary");
  // Metadata part first, then the content part; the closing boundary ends the body with no CRLF
  // after it.
  EXPECT_EQ(requests[3].body,
            "--qz-boundary\r\nContent-Type: application/json; "
            "charset=UTF-8\r\n\r\n{\"name\":\"2025-01.json\",\"parents\":[\"" +
                cycles->id + "\"]}\r\n--qz-boundary\r\nContent-Type: application/json\r\n\r\n[]\r\n--qz-boundary--");
  const auto file = fake_.itemAt(vault_, "cycles/2025-01.json");
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->content, "[]");

  // The second write knows the id: one Replace content.
  fake_.clearRequests();
  ASSERT_TRUE(drive->write("cycles/2025-01.json", "[1]").ok());
  const auto again = fake_.driveRequests();
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].method + " " + again[0].path, "PATCH /upload/drive/v3/files/" + file->id);
  EXPECT_EQ(again[0].rawQuery, "uploadType=media");
  EXPECT_EQ(again[0].header("Content-Type"), "application/json");
  EXPECT_EQ(again[0].body, "[1]");
  EXPECT_EQ(fake_.item(file->id)->content, "[1]");
  // Four requests for the first write, one for the second, plus this test's own call at the header
  // check: 4 + 1 + 1 = 6.
  EXPECT_EQ(auth_.calls.load(), 6);  // one token per request (and one for this test's header check)
}

TEST_F(GoogleDriveBackendTest, LookupsListsAndRemovesSendOnlyWhatIsNeeded) {
  fake_.addFolder(vault_, ".orvane");
  const std::string meta = fake_.addFile(vault_, "meta.json", "{}");
  auto drive = backend();

  // A folder named .orvane counts as existing: the item search has no kind test.
  EXPECT_TRUE(*drive->exists(".orvane"));
  // A missing item gives false and a missing file gives nullopt, not errors.
  EXPECT_FALSE(*drive->exists("config.json"));
  EXPECT_EQ(*drive->read("meta.json"), std::optional<std::string>("{}"));
  EXPECT_EQ(*drive->read("config.json"), std::nullopt);

  fake_.clearRequests();
  // Listing a missing folder and removing missing files must only search: nothing is created and
  // nothing deleted.
  EXPECT_TRUE(drive->list("cycles")->empty());
  EXPECT_TRUE(drive->remove("cycles/2020-01.json").ok());
  EXPECT_TRUE(drive->remove("nothing.json").ok());
  for (const auto& line : summary()) EXPECT_EQ(line, "GET /drive/v3/files");  // no creation, no delete
  EXPECT_FALSE(fake_.itemAt(vault_, "cycles").has_value());

  const std::string cycles = fake_.addFolder(vault_, "cycles");
  fake_.addFile(cycles, "2025-02.json", "[]");
  fake_.addFolder(cycles, "sub");
  fake_.clearRequests();
  // The subfolder "sub" is left out: the listing query excludes the folder MIME type, so only
  // files are named.
  EXPECT_EQ(*drive->list("cycles"), std::vector<std::string>{"2025-02.json"});
  const auto listing = fake_.driveRequests().back();
  EXPECT_EQ(listing.param("q"), "'" + cycles + "' in parents and trashed = false and mimeType != '" + kFolder + "'");
  EXPECT_EQ(listing.param("fields"), "files(name)");

  fake_.clearRequests();
  ASSERT_TRUE(drive->remove("meta.json").ok());
  // The read of meta.json earlier in this test cached its id, so removal needs no search: a single
  // DELETE.
  EXPECT_EQ(summary(), std::vector<std::string>{"DELETE /drive/v3/files/" + meta});
  EXPECT_FALSE(fake_.item(meta).has_value());
}

TEST_F(GoogleDriveBackendTest, NamesWithQuotesAndBackslashesAreEscapedFoundAndWrittenInPlace) {
  const std::string cycles = fake_.addFolder(vault_, "cycles");
  const std::string odd = fake_.addFile(cycles, "l'an \\ 2025.json", "old");
  auto drive = backend();
  // The existing file is found by its escaped name and replaced, not duplicated: search cycles,
  // search the file, PATCH.
  ASSERT_TRUE(drive->write("cycles/l'an \\ 2025.json", "new").ok());
  EXPECT_EQ(fake_.item(odd)->content, "new");
  EXPECT_EQ(fake_.childrenOf(cycles).size(), 1u);
  const auto requests = fake_.driveRequests();
  ASSERT_EQ(requests.size(), 3u);
  // Inside the quoted Drive name a quote becomes \' and a backslash becomes \\.
  EXPECT_EQ(requests[1].param("q"),
            "name = 'l\\'an \\\\ 2025.json' and '" + cycles + "' in parents and trashed = false");
  EXPECT_EQ(driveQuoted("a'b\\c"), "'a\\'b\\\\c'");
  // Non-ASCII text is encoded as its UTF-8 bytes: "é" gives %C3%A9.
  EXPECT_EQ(encodeUriComponent("name = 'x' é"), "name%20%3D%20'x'%20%C3%A9");
}

TEST_F(GoogleDriveBackendTest, FailedAnswersAreErrorsNeverAbsentFilesOrEmptyFolders) {
  fake_.addFile(vault_, "meta.json", "{}");
  auto drive = backend();
  // Count -1 by default: every search fails until cleared, so each call below must report an error
  // rather than "absent" or "empty".
  fake_.failRequests("GET", "/drive/v3/files", 500);
  EXPECT_FALSE(drive->exists(".orvane").ok());
  EXPECT_FALSE(drive->list("cycles").ok());
  EXPECT_FALSE(drive->read("meta.json").ok());
  EXPECT_FALSE(drive->readAllFlat().ok());
  fake_.clearFailures();

  // Count 2: the first 401 makes the backend retry once, and the retry is refused too, so the
  // error kind is Unauthorized.
  fake_.failRequests("GET", "/drive/v3/files", 401, 2);  // refused again after the one retry
  auto refused = drive->exists(".orvane");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind, ErrorKind::Unauthorized);
  // The error message must not leak the access token.
  EXPECT_EQ(refused.error().message.find(*auth_.getAccessToken()), std::string::npos);

  // A token failure passes out unchanged, before any request.
  auth_.failure = Error(ErrorKind::SignInNeeded, "SILENT_AUTH_REQUIRED");
  fake_.clearRequests();
  auto silent = drive->read("meta.json");
  ASSERT_FALSE(silent.ok());
  EXPECT_EQ(silent.error().message, "SILENT_AUTH_REQUIRED");
  EXPECT_EQ(silent.error().kind, ErrorKind::SignInNeeded);
  EXPECT_TRUE(fake_.driveRequests().empty());
}

// Each case fails the first request of one kind with 503 on a fresh backend, so no cached id skips
// the step under test.
TEST_F(GoogleDriveBackendTest, WritesAndDeletesReportFailedAnswers) {
  struct Case {
    const char* method;
    const char* pathPart;
    const char* path;
  };
  // Create folder, Create file, Replace content, Delete.
  const std::string cycles = fake_.addFolder(vault_, "cycles");
  fake_.addFile(cycles, "2025-03.json", "[]");
  // "archive" does not exist, so its write fails at folder creation; "new.json" sits in the vault
  // root, so its first POST is the multipart upload.
  const Case cases[] = {{"POST", "/drive/v3/files", "archive/x.json"},
                        {"POST", "/upload/drive/v3/files", "new.json"},
                        {"PATCH", "/upload/drive/v3/files/", "cycles/2025-03.json"},
                        {"DELETE", "/drive/v3/files/", "cycles/2025-03.json"}};
  for (const auto& c : cases) {
    auto drive = backend();
    fake_.failRequests(c.method, c.pathPart, 503, 1);
    const Status status = std::string(c.method) == "DELETE" ? drive->remove(c.path) : drive->write(c.path, "{}");
    EXPECT_FALSE(status.ok()) << c.method << " " << c.path;
    fake_.clearFailures();
  }
  // After the failures nothing was created and the existing file keeps its old content.
  EXPECT_FALSE(fake_.itemAt(vault_, "archive").has_value());
  EXPECT_FALSE(fake_.itemAt(vault_, "new.json").has_value());
  EXPECT_EQ(fake_.itemAt(vault_, "cycles/2025-03.json")->content, "[]");
}

TEST_F(GoogleDriveBackendTest, StaleCachedIdIsDroppedAndTheFileWrittenAgain) {
  const std::string gone = fake_.addFile(vault_, "config.json", "{}");
  auto drive = backend();
  // Reading everything caches config.json's id in this backend.
  ASSERT_TRUE(drive->readAllFlat().ok());
  fake_.removeItem(gone);  // another device deleted it while this backend lived
  fake_.clearRequests();
  ASSERT_TRUE(drive->write("config.json", "{\"v\":2}").ok());
  // The PATCH on the stale id fails; the backend then drops that id, searches, finds nothing and
  // creates the file again.
  EXPECT_EQ(summary(), (std::vector<std::string>{"PATCH /upload/drive/v3/files/" + gone, "GET /drive/v3/files",
                                                 "POST /upload/drive/v3/files"}));
  EXPECT_EQ(fake_.itemAt(vault_, "config.json")->content, "{\"v\":2}");
  // The new id is cached: the next write is one Replace content.
  fake_.clearRequests();
  ASSERT_TRUE(drive->write("config.json", "{}").ok());
  EXPECT_EQ(summary().size(), 1u);
}

// The vault holds files, a stray folder and the cycles folder with six files and a subfolder, all
// served with 150 ms added to every answer.
TEST_F(GoogleDriveBackendTest, ReadAllFlatListsTwiceDownloadsAtOnceAndSkipsSubFolders) {
  fake_.addFile(vault_, ".orvane", "1");
  fake_.addFile(vault_, "meta.json", "{\"m\":1}");
  fake_.addFile(vault_, "notes.txt", "hello", "text/plain");
  fake_.addFolder(vault_, "stray");
  const std::string cycles = fake_.addFolder(vault_, "cycles");
  for (int m = 1; m <= 6; ++m) fake_.addFile(cycles, "2025-0" + std::to_string(m) + ".json", std::to_string(m));
  fake_.addFolder(cycles, "old");
  fake_.setLatencyMs(150);

  auto drive = backend();
  const auto started = std::chrono::steady_clock::now();
  auto files = drive->readAllFlat();
  const auto elapsed = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(files.ok()) << files.error().message;
  std::vector<std::string> paths;
  for (const auto& [path, text] : *files) paths.push_back(path);
  // Folders "stray" and "cycles/old" are skipped; vault-root files come first, then the cycle
  // files, in creation order.
  EXPECT_EQ(paths, (std::vector<std::string>{".orvane", "meta.json", "notes.txt", "cycles/2025-01.json",
                                             "cycles/2025-02.json", "cycles/2025-03.json", "cycles/2025-04.json",
                                             "cycles/2025-05.json", "cycles/2025-06.json"}));
  EXPECT_EQ(*files->find("notes.txt"), "hello");
  const auto requests = fake_.driveRequests();
  // Two listings (vault root, then cycles) plus nine downloads.
  ASSERT_EQ(requests.size(), 11u);
  EXPECT_EQ(requests[0].param("q"), "'" + vault_ + "' in parents and trashed = false");
  EXPECT_EQ(requests[0].param("fields"), "files(id,name,mimeType,md5Checksum,size)");
  EXPECT_EQ(requests[0].param("pageSize"), "1000");
  // Two listings in a row, then nine downloads together: far less than eleven sequential answers.
  EXPECT_LT(elapsed, std::chrono::milliseconds(150 * 6));

  // Both caches are filled: writing an existing cycle file is one Replace content.
  fake_.setLatencyMs(0);
  fake_.clearRequests();
  ASSERT_TRUE(drive->write("cycles/2025-04.json", "x").ok());
  EXPECT_EQ(summary().size(), 1u);
  ASSERT_TRUE(drive->write("cycles/2025-07.json", "y").ok());
  // The new cycle file needs a search and a create, but the cycles folder's id is already known: 1
  // + 2 = 3 in the log.
  EXPECT_EQ(summary().size(), 3u);  // Find file, Create file: no Find folder
}

TEST_F(GoogleDriveBackendTest, ReadAllFlatFailsOnAVaultFileButSkipsOthersAndAbsentOnes) {
  fake_.addFile(vault_, "meta.json", "{}");
  const std::string notes = fake_.addFile(vault_, "notes.txt", "n");
  const std::string cycles = fake_.addFolder(vault_, "cycles");
  const std::string cycle = fake_.addFile(cycles, "2025-01.json", "[]");
  auto drive = backend();

  // "/files/<id>" matches only the download of that one item; notes.txt is not a vault file, so
  // its failure is skipped.
  fake_.failRequests("GET", "/files/" + notes, 500);
  // A 404 on a download counts as an absent file, so only meta.json is returned.
  fake_.failRequests("GET", "/files/" + cycle, 404);
  auto partial = drive->readAllFlat();
  ASSERT_TRUE(partial.ok());
  EXPECT_EQ(partial->size(), 1u);
  EXPECT_TRUE(partial->contains("meta.json"));
  fake_.clearFailures();

  // A 502 on a vault file fails the whole read, reported as a network error.
  fake_.failRequests("GET", "/files/" + cycle, 502);
  auto failed = drive->readAllFlat();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().kind, ErrorKind::Network);
}

TEST_F(GoogleDriveBackendTest, DownloadFailureDuringASyncFailsItAndWritesNothing) {
  auto seedBackend = std::shared_ptr<StorageBackend>(backend());
  VaultSeed seed;
  // Device A creates the vault through its own backend; device B then loads it through another.
  ASSERT_TRUE(VaultSync::create(seedBackend, "device-a", seed, "2026-12-15T10:00:00.000Z").ok());
  const auto meta = fake_.itemAt(vault_, "meta.json");
  ASSERT_TRUE(meta.has_value());

  VaultSync engine(std::shared_ptr<StorageBackend>(backend()), "device-b");
  auto local = engine.load();
  ASSERT_TRUE(local.ok()) << local.error().message;
  // One extra space changes the content, so the next sync sees a changed file and must download
  // it.
  fake_.setContent(meta->id, meta->content + " ");  // changed elsewhere: this load downloads it
  fake_.failRequests("GET", "/files/" + meta->id, 500);
  fake_.clearRequests();
  auto synced = syncStep(engine, *local, "2026-12-15T11:00:00.000Z");
  EXPECT_FALSE(synced.ok());
  // The sync fails before writing: every logged request is a GET.
  for (const FakeRequest& r : fake_.driveRequests()) EXPECT_EQ(r.method, "GET") << r.path;
}

// Only id, date, cycle and updatedAt vary; the other fields are fixed so entries differ only where
// a test needs them.
Transaction driveEntry(const std::string& id, const std::string& date, const std::string& cycle,
                       const std::string& updatedAt) {
  Json j = Json::object();
  j["id"] = id;
  j["date"] = date;
  j["cycle"] = cycle;
  j["description"] = "Courses";
  j["montant"] = -12.5;
  j["panier"] = "Besoin";
  j["sousCategorie"] = "Alimentation";
  j["updatedAt"] = updatedAt;
  return Transaction::fromJson(j);
}

// A Drive vault of three cycles made by another device, and this device's engine after one load.
class DriveSyncTest : public GoogleDriveBackendTest {
 protected:
  // The base SetUp runs first so vault_ exists before device A creates the vault in it.
  void SetUp() override {
    GoogleDriveBackendTest::SetUp();
    VaultSeed seed;
    seed.transactions = std::vector<Transaction>{driveEntry("a", "2025-01-05", "2025 janvier", T0),
                                                 driveEntry("b", "2025-02-05", "2025 février", T0),
                                                 driveEntry("c", "2025-03-05", "2025 mars", T0)};
    ASSERT_TRUE(VaultSync::create(std::shared_ptr<StorageBackend>(backend()), "device-a", seed, T0).ok());
    engine_ = std::make_unique<VaultSync>(std::shared_ptr<StorageBackend>(backend()), "device-b");
    auto loaded = engine_->load();
    ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    local_ = *loaded;
    // Cleared so each test sees only its own requests.
    fake_.clearRequests();
  }
  // The requests since the last clear, without the listings' parameters: "GET list", "GET <name>"
  // for a download, "PATCH <name>", ...
  std::vector<std::string> sent() const {
    std::vector<std::string> out;
    for (const FakeRequest& r : fake_.driveRequests()) {
      // The last path segment is either "files" (a listing) or an item id, which is turned into
      // the item's current name; an id no longer in the tree stays as it is.
      const size_t slash = r.path.rfind('/');
      const std::string id = r.path.substr(slash + 1);
      const auto item = fake_.item(id);
      out.push_back(r.method + " " + (id == "files" ? std::string("list") : item ? item->name : id));
    }
    return out;
  }

  // The ids of the entries that a new device loads from Drive, sorted.
  std::vector<std::string> idsOnDrive() {
    // Device C with a new backend has no caches, so it shows exactly what is stored on Drive.
    auto fresh = VaultSync(std::shared_ptr<StorageBackend>(backend()), "device-c").load();
    EXPECT_TRUE(fresh.ok()) << fresh.error().message;
    std::vector<std::string> ids;
    if (fresh.ok()) {
      for (const auto& t : fresh->transactions) ids.emplace_back(t.id());
    }
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  // Fixed timestamps a day apart, in increasing order, so later edits win merges.
  static constexpr const char* T0 = "2026-01-01T00:00:00.000Z";
  static constexpr const char* T1 = "2026-01-02T00:00:00.000Z";
  static constexpr const char* T2 = "2026-01-03T00:00:00.000Z";
  std::unique_ptr<VaultSync> engine_;
  VaultSnapshot local_;
};

TEST_F(DriveSyncTest, ANoChangeSyncIsTwoListingsAndAOneChangeSyncSendsTheChangedFileThenTheMeta) {
  bool wrote = true;
  // With nothing changed, the sync only lists the vault root and cycles, and writes nothing.
  auto same = syncStep(*engine_, local_, T1, &wrote);
  ASSERT_TRUE(same.ok()) << same.error().message;
  EXPECT_FALSE(wrote);
  EXPECT_EQ(sent(), (std::vector<std::string>{"GET list", "GET list"}));

  fake_.clearRequests();
  VaultSnapshot local = *same;
  for (auto& t : local.transactions) {
    if (t.id() == "b") {
      t.setMontant(-99);
      t.setText(Transaction::Field::UpdatedAt, T1);
    }
  }
  auto changed = syncStep(*engine_, local, T1, &wrote);
  ASSERT_TRUE(changed.ok()) << changed.error().message;
  EXPECT_TRUE(wrote);
  // Two listings, exactly the two files, then the two listings that check nobody wrote over them.
  EXPECT_EQ(sent(), (std::vector<std::string>{"GET list", "GET list", "PATCH 2025-02.json", "PATCH meta.json",
                                              "GET list", "GET list"}));
  // What is on Drive is what a whole rewrite gives.
  VaultSnapshot stamped = *changed;
  // The sync stamps these two meta fields itself, so the expected files must carry them too.
  stamped.meta.lastDevice = "device-b";
  stamped.meta.lastWriteAt = T1;
  auto drive = backend();
  auto files = drive->readAllFlat();
  ASSERT_TRUE(files.ok());
  EXPECT_EQ(*files, toVaultFiles(stamped));
}

TEST_F(DriveSyncTest, AFileChangedElsewhereIsDownloadedAndMergedAndOneWithoutChecksumAlways) {
  // Another device adds an entry to February (its cycle file and the meta change).
  VaultSync other(std::shared_ptr<StorageBackend>(backend()), "device-a");
  VaultSnapshot theirs = *other.load();
  theirs.transactions.push_back(driveEntry("d", "2025-02-10", "2025 février", T1));
  ASSERT_TRUE(syncStep(other, theirs, T1).ok());
  const auto cycles = fake_.itemAt(vault_, "cycles");
  const auto january = fake_.itemAt(vault_, "cycles/2025-01.json");
  ASSERT_TRUE(cycles && january);
  // With no checksum listed, January cannot be compared and is downloaded on every load.
  fake_.withholdChecksum(january->id);
  fake_.clearRequests();

  bool wrote = true;
  auto merged = syncStep(*engine_, local_, T2, &wrote);
  ASSERT_TRUE(merged.ok()) << merged.error().message;
  // Device B had no change of its own, so the merge needs no write.
  EXPECT_FALSE(wrote);
  std::vector<std::string> requests = sent();
  // The downloads run together, so their order varies; only the two listings at the front have a
  // fixed place.
  std::sort(requests.begin() + 2, requests.end());
  // February and meta changed elsewhere and January has no checksum, so those three are
  // downloaded.
  EXPECT_EQ(requests, (std::vector<std::string>{"GET list", "GET list", "GET 2025-01.json", "GET 2025-02.json",
                                                "GET meta.json"}));
  bool hasD = false;
  for (const auto& t : merged->transactions) hasD = hasD || t.id() == "d";
  EXPECT_TRUE(hasD);

  // Changed under the same listing: a third load downloads only the file without checksum.
  fake_.clearRequests();
  ASSERT_TRUE(engine_->load().ok());
  // The listing is unchanged, yet January is still downloaded because it has no checksum.
  EXPECT_EQ(sent(), (std::vector<std::string>{"GET list", "GET list", "GET 2025-01.json"}));
}

TEST_F(DriveSyncTest, ChangedFilesAreSentAtMostEightAtOnceAndTheMetaAfterThem) {
  VaultSnapshot local = local_;
  const char* const months[] = {"janvier", "février", "mars",      "avril",   "mai",      "juin",
                                "juillet", "août",    "septembre", "octobre", "novembre", "décembre"};
  // The first sync creates twelve 2024 cycle files; the next updates all of them.
  for (int m = 1; m <= 12; ++m) {  // twelve existing cycle files of 2024 first
    local.transactions.push_back(driveEntry("old-" + std::to_string(m),
                                            "2024-" + std::string(m < 10 ? "0" : "") + std::to_string(m) + "-10",
                                            std::string("2024 ") + months[m - 1], T1));
  }
  ASSERT_TRUE(syncStep(*engine_, local, T1).ok());
  for (auto& t : local.transactions) {
    if (t.id().starts_with("old-")) t.setText(Transaction::Field::UpdatedAt, T2);
  }
  // 40 ms per answer keeps writes in flight long enough for their overlap to be measured.
  fake_.setLatencyMs(40);
  fake_.clearRequests();
  ASSERT_TRUE(syncStep(*engine_, local, T2).ok());
  const std::vector<std::string> requests = sent();
  // Two listings, twelve cycle PATCHes, the meta PATCH, then two checking listings.
  ASSERT_EQ(requests.size(), 2u + 12u + 1u + 2u);
  for (size_t k = 2; k < 14; ++k) EXPECT_TRUE(requests[k].starts_with("PATCH 2024-")) << requests[k];
  EXPECT_EQ(requests[14], "PATCH meta.json");
  // Exactly 8: the cap is reached with twelve files waiting, and never passed.
  EXPECT_EQ(fake_.maxInFlight(), 8);
  fake_.setLatencyMs(0);
  auto fresh = VaultSync(std::shared_ptr<StorageBackend>(backend()), "device-c").load();
  ASSERT_TRUE(fresh.ok());
  EXPECT_TRUE(sameVaultContent(*fresh, local));
}

TEST_F(DriveSyncTest, AFailedListingFailsTheSyncAndNothingIsWritten) {
  const auto cycles = fake_.itemAt(vault_, "cycles");
  ASSERT_TRUE(cycles.has_value());
  VaultSnapshot local = local_;
  local.transactions.push_back(driveEntry("n", "2025-04-05", "2025 avril", T1));
  // The listing of the vault folder, then the listing of "cycles".
  for (const std::string& folder : {vault_, cycles->id}) {
    SCOPED_TRACE(folder);
    fake_.clearFailures();
    fake_.clearRequests();
    // The decoded search text matches only the listing of that one folder.
    fake_.failRequests("GET", "'" + folder + "' in parents and trashed = false", 503);
    auto synced = syncStep(*engine_, local, T1);
    ASSERT_FALSE(synced.ok());
    EXPECT_EQ(synced.error().kind, ErrorKind::Network);
    EXPECT_FALSE(fake_.driveRequests().empty());
    for (const FakeRequest& r : fake_.driveRequests()) EXPECT_EQ(r.method, "GET") << r.path;
  }
  EXPECT_FALSE(fake_.itemAt(vault_, "cycles/2025-04.json").has_value());
}

TEST_F(DriveSyncTest, TwoDevicesEditingDifferentCyclesAtOnceBothKeepTheirEntries) {
  VaultSync other(std::shared_ptr<StorageBackend>(backend()), "device-a");
  VaultSnapshot theirs = *other.load();
  VaultSnapshot mine = local_;
  theirs.transactions.push_back(driveEntry("from-a", "2025-01-10", "2025 janvier", T1));
  mine.transactions.push_back(driveEntry("from-b", "2025-03-10", "2025 mars", T1));
  // Latency makes the two syncs overlap on Drive.
  fake_.setLatencyMs(30);
  // Starts as an error so a thread that never assigned it fails the assertion below.
  Result<VaultSnapshot> a = Error(ErrorKind::Failed, "not run");
  std::thread first([&] { a = syncStep(other, theirs, T1); });
  auto b = syncStep(*engine_, mine, T1);
  first.join();
  ASSERT_TRUE(a.ok() && b.ok());
  fake_.setLatencyMs(0);
  // Each device changed a different cycle file, so both new entries survive.
  EXPECT_EQ(idsOnDrive(), (std::vector<std::string>{"a", "b", "c", "from-a", "from-b"}));
}

// Both devices add an entry to the same cycle at the same moment, round after round: the later
// write of that cycle file replaces the earlier one, and the device whose write was replaced
// sees it in the listing after its write and syncs again.
TEST_F(DriveSyncTest, TwoDevicesAddingToOneCycleAtTheSameMomentKeepEveryEntry) {
  VaultSync other(std::shared_ptr<StorageBackend>(backend()), "device-a");
  VaultSnapshot theirs = *other.load();
  VaultSnapshot mine = local_;
  std::vector<std::string> expected = {"a", "b", "c"};
  fake_.setLatencyMs(30);
  for (int round = 0; round < 4; ++round) {
    // Each round uses a later stamp: 2026-01-02, then -03, -04, -05.
    const std::string stamp = "2026-01-0" + std::to_string(2 + round) + "T00:00:00.000Z";
    const std::string fromA = "from-a-" + std::to_string(round);
    const std::string fromB = "from-b-" + std::to_string(round);
    theirs.transactions.push_back(driveEntry(fromA, "2025-01-1" + std::to_string(round), "2025 janvier", stamp));
    mine.transactions.push_back(driveEntry(fromB, "2025-01-2" + std::to_string(round), "2025 janvier", stamp));
    expected.push_back(fromA);
    expected.push_back(fromB);
    // A new latch each round, since a latch counts down only once; it starts both syncs together.
    std::latch start(2);
    Result<VaultSnapshot> a = Error(ErrorKind::Failed, "not run");
    std::thread first([&] {
      start.arrive_and_wait();
      a = syncStep(other, theirs, stamp);
    });
    start.arrive_and_wait();
    auto b = syncStep(*engine_, mine, stamp);
    first.join();
    ASSERT_TRUE(a.ok()) << a.error().message;
    ASSERT_TRUE(b.ok()) << b.error().message;
    // Each device continues from its own merged result, as a real device would.
    theirs = *a;
    mine = *b;
  }
  fake_.setLatencyMs(0);
  std::sort(expected.begin(), expected.end());
  // After four rounds every entry from both devices is still on Drive.
  EXPECT_EQ(idsOnDrive(), expected);
}

TEST_F(GoogleDriveBackendTest, ListFoldersAsksForTwoHundredByNameWithOneToken) {
  fake_.addFolder("root", "Zeta");
  fake_.addFolder("root", "alpha");
  fake_.addFile("root", "file.txt", "", "text/plain");
  // Reset so the count below covers only this listing.
  auth_.calls = 0;
  auto folders = GoogleDriveBackend::listFolders(auth_, http_, "root", fake_.endpoints());
  ASSERT_TRUE(folders.ok());
  std::vector<std::string> names;
  for (const auto& f : *folders) names.push_back(f.name);
  // Budget comes from SetUp and the file is left out; capitals sort before lowercase, a byte-wise
  // name order.
  EXPECT_EQ(names, (std::vector<std::string>{"Budget", "Zeta", "alpha"}));
  EXPECT_EQ(auth_.calls.load(), 1);
  const auto r = fake_.driveRequests().back();
  EXPECT_EQ(r.param("q"), "'root' in parents and mimeType = '" + std::string(kFolder) + "' and trashed = false");
  EXPECT_EQ(r.param("fields"), "files(id,name)");
  EXPECT_EQ(r.param("orderBy"), "name");
  EXPECT_EQ(r.param("pageSize"), "200");

  // Two refusals: the one retry is refused too, so the listing fails as Unauthorized.
  fake_.failRequests("GET", "/drive/v3/files", 401, 2);  // refused again after the one retry
  auto refused = GoogleDriveBackend::listFolders(auth_, http_, "root", fake_.endpoints());
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind, ErrorKind::Unauthorized);
}

}  // namespace
}  // namespace orvane
