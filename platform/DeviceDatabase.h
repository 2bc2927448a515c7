// The device database: a persistent, versioned key-value database with named object stores,
// private to the application and the user (the device cache and the recent vaults list).
//
// Version and upgrade: an implementation is made for one database name, version and list of
// object stores. Every access first opens the database at that version: a database that does not
// exist yet, or exists at a lower version, is upgraded by creating each listed object store that
// is missing; an upgrade never deletes or changes stored values. A database of a higher version
// fails to open.
//
// Values are JSON texts (a record is stored as the JSON text of it) and are given back exactly as
// they were put.
//
// Thread rule: BLOCKING; call from worker threads (EventLoop::runOnWorker), never from the loop
// thread. Any number of threads may call at once; each call is one transaction, and a put
// replaces the whole value, so a reader never sees a mix of two puts.
// Failure contract: a database that cannot be opened or read fails the call with an error of kind
// Io; an object store that does not exist fails with NotFound; a key without a value is no
// failure (nullopt).
#pragma once

#include <optional>
#include <string>

#include "common/Result.h"

namespace orvane {

class DeviceDatabase {
 public:
  virtual ~DeviceDatabase() = default;
  virtual Result<std::optional<std::string>> get(const std::string& objectStore, const std::string& key) = 0;
  virtual Status put(const std::string& objectStore, const std::string& key, const std::string& jsonText) = 0;
};

}  // namespace orvane
