// The device settings store and the device database over SQLite files in the application's
// folder under the XDG data folder (~/.local/share/io.orvane.app by default).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/DeviceDatabase.h"
#include "platform/SettingsStore.h"

struct sqlite3;

namespace orvane {

// $XDG_DATA_HOME/io.orvane.app (created when missing).
std::string deviceDataFolder();

// Settings in one SQLite file (table `settings`). Every value is read into memory when the store
// is made; writes go through to the file. An unreadable file gives an empty store whose writes
// fail.
class SqliteSettingsStore final : public SettingsStore {
 public:
  explicit SqliteSettingsStore(std::string path);
  ~SqliteSettingsStore() override;
  SqliteSettingsStore(const SqliteSettingsStore&) = delete;
  SqliteSettingsStore& operator=(const SqliteSettingsStore&) = delete;

  std::optional<std::string> get(const std::string& key) override;
  Status set(const std::string& key, const std::string& value) override;
  Status remove(const std::string& key) override;

 private:
  std::mutex mutex_;
  std::string path_;
  sqlite3* db_ = nullptr;
  std::string openError_;
  std::unordered_map<std::string, std::string> values_;
};

// One versioned database in one SQLite file: PRAGMA user_version holds the version, the table
// `object_stores` the names of the object stores, the table `records` (store, key, value) the
// values. The file is opened at the first access (and again after a failed open).
class SqliteDeviceDatabase final : public DeviceDatabase {
 public:
  SqliteDeviceDatabase(std::string path, int version, std::vector<std::string> objectStores);
  ~SqliteDeviceDatabase() override;
  SqliteDeviceDatabase(const SqliteDeviceDatabase&) = delete;
  SqliteDeviceDatabase& operator=(const SqliteDeviceDatabase&) = delete;

  Result<std::optional<std::string>> get(const std::string& objectStore, const std::string& key) override;
  Status put(const std::string& objectStore, const std::string& key, const std::string& jsonText) override;

 private:
  Status openLocked();
  Status checkStoreLocked(const std::string& objectStore);

  std::mutex mutex_;
  std::string path_;
  int version_;
  std::vector<std::string> objectStores_;
  sqlite3* db_ = nullptr;
};

// The device database "tarnix" at version 2 with the object stores "app" and "bindings", in
// deviceDataFolder() (or `folder` when given). The name "tarnix" is fixed by the data already on
// users' devices: it must not change.
std::unique_ptr<DeviceDatabase> openTarnixDatabase(const std::string& folder = {});
// The device settings store in deviceDataFolder() (or `folder` when given).
std::unique_ptr<SettingsStore> openDeviceSettings(const std::string& folder = {});

}  // namespace orvane
