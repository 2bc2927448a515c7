/*
 * Backs the settings store and the device database with SQLite files under the user's data folder.
 * Both open through openFile, which creates the parent folder and sets WAL, full sync and log size
 * limits. The settings store opens at construction and loads every row into a map that serves get;
 * set and remove write the file first, then the map, under one mutex. The database opens lazily on
 * its first get or put, creating or upgrading its schema in one transaction, and checks each
 * object store name before touching records.
 */
#include "platform/SqliteDeviceStore.h"

#include <glib.h>
#include <sqlite3.h>

#include <filesystem>

namespace orvane {

namespace {

constexpr const char* kAppId = "io.orvane.app";
constexpr int kBusyTimeoutMs = 5000;

// A null handle means the open itself failed, so there is no connection to read a message from.
Error sqliteError(sqlite3* db, const std::string& what) {
  return Error(ErrorKind::Io, what + " : " + (db != nullptr ? sqlite3_errmsg(db) : "base inaccessible"));
}

// A prepared statement that finalises itself.
class Statement {
 public:
  // A failed prepare leaves stmt_ null; callers test ok() before relying on it, and
  // sqlite3_finalize accepts null.
  Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  bool ok() const { return stmt_ != nullptr; }
  void bind(int index, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the argument need not outlive the statement.
    sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  int step() { return sqlite3_step(stmt_); }
  std::string column(int index) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
    // Uses the byte count rather than the first NUL, so values holding NUL bytes come back whole;
    // a NULL column reads as empty.
    return text != nullptr ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt_, index))) : std::string();
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

Status exec(sqlite3* db, const char* sql, const std::string& what) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) return sqliteError(db, what);
  return Status::success();
}

sqlite3* openFile(const std::string& path, std::string& error) {
  std::error_code ec;
  // Its error is ignored: a folder that could not be made shows up as the open's failure.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  sqlite3* db = nullptr;
  // NOMUTEX leaves the connection without SQLite's own locking; each store here serialises its
  // calls with its own mutex.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    error =
        "Ouverture impossible de « " + path + " » : " + (db != nullptr ? sqlite3_errmsg(db) : "mémoire insuffisante");
    sqlite3_close(db);
    return nullptr;
  }
  // A call meeting another connection's lock waits up to 5 seconds before failing as busy.
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // WAL: a put is one append to the log, synced at commit.
  // Large pages: the cache is one value of a few megabytes, which then spans few overflow pages.
  // The log is copied back into the file once it holds 16 MB (256 pages) and cut back to 16 MB
  // then: with the default 1000 pages and no limit, each put of the whole ledger grew it and it
  // never shrank (near a gigabyte after a few hundred starts).
  sqlite3_exec(db,
               "PRAGMA page_size=65536; PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
               " PRAGMA wal_autocheckpoint=256; PRAGMA journal_size_limit=16777216;",
               nullptr, nullptr, nullptr);
  return db;
}

}  // namespace

std::string deviceDataFolder() {
  const std::string folder = std::string(g_get_user_data_dir()) + "/" + kAppId;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return folder;
}

// --- settings ---

SqliteSettingsStore::SqliteSettingsStore(std::string path) : path_(std::move(path)) {
  // A failed open is kept in openError_; get then reads an empty map, while set and remove return
  // that message.
  db_ = openFile(path_, openError_);
  if (db_ == nullptr) return;
  if (Status s = exec(db_, "CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY, value TEXT NOT NULL)",
                      "Réglages illisibles");
      !s.ok()) {
    openError_ = s.error().message;
    return;
  }
  Statement all(db_, "SELECT key, value FROM settings");
  while (all.ok() && all.step() == SQLITE_ROW) values_[all.column(0)] = all.column(1);
}

SqliteSettingsStore::~SqliteSettingsStore() { sqlite3_close(db_); }

std::optional<std::string> SqliteSettingsStore::get(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

Status SqliteSettingsStore::set(const std::string& key, const std::string& value) {
  std::lock_guard lock(mutex_);
  // Refused once the open or the table creation failed, with the recorded message.
  if (db_ == nullptr || !openError_.empty()) return Error(ErrorKind::Io, openError_);
  Statement put(db_, "INSERT OR REPLACE INTO settings(key, value) VALUES(?, ?)");
  if (!put.ok()) return sqliteError(db_, "Écriture des réglages impossible");
  put.bind(1, key);
  put.bind(2, value);
  if (put.step() != SQLITE_DONE) return sqliteError(db_, "Écriture des réglages impossible");
  // The map changes only after the row is written, so memory never holds a value the file lacks.
  values_[key] = value;
  return Status::success();
}

Status SqliteSettingsStore::remove(const std::string& key) {
  std::lock_guard lock(mutex_);
  if (db_ == nullptr || !openError_.empty()) return Error(ErrorKind::Io, openError_);
  Statement del(db_, "DELETE FROM settings WHERE key = ?");
  if (!del.ok()) return sqliteError(db_, "Écriture des réglages impossible");
  del.bind(1, key);
  if (del.step() != SQLITE_DONE) return sqliteError(db_, "Écriture des réglages impossible");
  // Erasing an absent key changes nothing, and the DELETE of no row still succeeds.
  values_.erase(key);
  return Status::success();
}

// --- database ---

SqliteDeviceDatabase::SqliteDeviceDatabase(std::string path, int version, std::vector<std::string> objectStores)
    : path_(std::move(path)), version_(version), objectStores_(std::move(objectStores)) {}

SqliteDeviceDatabase::~SqliteDeviceDatabase() { sqlite3_close(db_); }

// Once db_ is set, later calls return at once; a failed attempt leaves db_ null, so the next call
// retries the whole open.
Status SqliteDeviceDatabase::openLocked() {
  if (db_ != nullptr) return Status::success();
  std::string error;
  sqlite3* db = openFile(path_, error);
  if (db == nullptr) return Error(ErrorKind::Io, error);
  // Every failure after the open rolls back the transaction and closes the handle, so a
  // half-upgraded schema is neither kept nor published.
  auto fail = [&](Error e) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return Status(std::move(e));
  };
  // IMMEDIATE takes SQLite's write lock before the version is read, so no other connection can
  // change it between the read and the upgrade.
  if (Status s = exec(db, "BEGIN IMMEDIATE", "Base de l’appareil illisible"); !s.ok()) return fail(s.error());
  Statement readVersion(db, "PRAGMA user_version");
  if (!readVersion.ok() || readVersion.step() != SQLITE_ROW)
    return fail(sqliteError(db, "Base de l’appareil illisible"));
  // A new, empty file reads 0, so with version 2 it takes the upgrade branch; a stored 3 fails as
  // newer.
  const int stored = std::stoi(readVersion.column(0));
  if (stored > version_) {
    return fail(Error(ErrorKind::Io, "Base de l’appareil d’une version plus récente (" + std::to_string(stored) + ")"));
  }
  if (stored < version_) {
    // The upgrade: create what is missing, never touch stored values.
    if (Status s =
            exec(db,
                 "CREATE TABLE IF NOT EXISTS object_stores(name TEXT PRIMARY KEY);"
                 "CREATE TABLE IF NOT EXISTS records(store TEXT NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL,"
                 " PRIMARY KEY(store, key));",
                 "Mise à niveau de la base impossible");
        !s.ok()) {
      return fail(s.error());
    }
    // INSERT OR IGNORE keeps names already registered, so a rerun of the upgrade adds only new
    // stores.
    for (const std::string& name : objectStores_) {
      Statement add(db, "INSERT OR IGNORE INTO object_stores(name) VALUES(?)");
      add.bind(1, name);
      if (!add.ok() || add.step() != SQLITE_DONE) return fail(sqliteError(db, "Mise à niveau de la base impossible"));
    }
    // Stamped inside the same transaction, so the version rises only together with the tables.
    const std::string setVersion = "PRAGMA user_version = " + std::to_string(version_);
    if (Status s = exec(db, setVersion.c_str(), "Mise à niveau de la base impossible"); !s.ok()) return fail(s.error());
  }
  if (Status s = exec(db, "COMMIT", "Base de l’appareil illisible"); !s.ok()) return fail(s.error());
  db_ = db;
  return Status::success();
}

// NotFound for a name not registered at upgrade; any other step result is a read error.
Status SqliteDeviceDatabase::checkStoreLocked(const std::string& objectStore) {
  Statement find(db_, "SELECT 1 FROM object_stores WHERE name = ?");
  if (!find.ok()) return sqliteError(db_, "Base de l’appareil illisible");
  find.bind(1, objectStore);
  const int rc = find.step();
  if (rc == SQLITE_ROW) return Status::success();
  if (rc == SQLITE_DONE) return Error(ErrorKind::NotFound, "Magasin « " + objectStore + " » introuvable");
  return sqliteError(db_, "Base de l’appareil illisible");
}

Result<std::optional<std::string>> SqliteDeviceDatabase::get(const std::string& objectStore, const std::string& key) {
  std::lock_guard lock(mutex_);
  if (Status s = openLocked(); !s.ok()) return s.error();
  if (Status s = checkStoreLocked(objectStore); !s.ok()) return s.error();
  Statement read(db_, "SELECT value FROM records WHERE store = ? AND key = ?");
  if (!read.ok()) return sqliteError(db_, "Lecture de la base impossible");
  read.bind(1, objectStore);
  read.bind(2, key);
  const int rc = read.step();
  if (rc == SQLITE_ROW) return std::optional<std::string>(read.column(0));
  // No row gives nullopt rather than an error.
  if (rc == SQLITE_DONE) return std::optional<std::string>();
  return sqliteError(db_, "Lecture de la base impossible");
}

Status SqliteDeviceDatabase::put(const std::string& objectStore, const std::string& key, const std::string& jsonText) {
  std::lock_guard lock(mutex_);
  if (Status s = openLocked(); !s.ok()) return s;
  if (Status s = checkStoreLocked(objectStore); !s.ok()) return s;
  Statement write(db_, "INSERT OR REPLACE INTO records(store, key, value) VALUES(?, ?, ?)");
  if (!write.ok()) return sqliteError(db_, "Écriture de la base impossible");
  write.bind(1, objectStore);
  write.bind(2, key);
  write.bind(3, jsonText);
  if (write.step() != SQLITE_DONE) return sqliteError(db_, "Écriture de la base impossible");
  return Status::success();
}

std::unique_ptr<DeviceDatabase> openTarnixDatabase(const std::string& folder) {
  const std::string dir = folder.empty() ? deviceDataFolder() : folder;
  // Version 2 with stores "app" and "bindings": a file below 2 gets both names registered on its
  // first open.
  return std::make_unique<SqliteDeviceDatabase>(dir + "/tarnix.sqlite3", 2,
                                                std::vector<std::string>{"app", "bindings"});
}

std::unique_ptr<SettingsStore> openDeviceSettings(const std::string& folder) {
  const std::string dir = folder.empty() ? deviceDataFolder() : folder;
  return std::make_unique<SqliteSettingsStore>(dir + "/settings.sqlite3");
}

}  // namespace orvane
