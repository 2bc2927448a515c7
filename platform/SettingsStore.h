// The device settings store: a persistent map from text key to text value, private to the
// application and the user, that survives restarts ("qz-device-id", "orvane-cache-key", the theme).
//
// Thread rule: any thread; calls are synchronous and serialised inside. Reads are served from
// memory; a write reaches the disk before it returns (a few milliseconds), so callers on the loop
// thread prefer to write from a worker.
// Failure contract: get never fails (an unreadable store reads as empty); set and remove fail
// with an error carrying the message when the store could not be written.
#pragma once

#include <optional>
#include <string>

#include "common/Result.h"

namespace orvane {

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  // The value of `key`; nullopt when absent.
  virtual std::optional<std::string> get(const std::string& key) = 0;
  virtual Status set(const std::string& key, const std::string& value) = 0;
  // Removing an absent key succeeds.
  virtual Status remove(const std::string& key) = 0;
};

}  // namespace orvane
