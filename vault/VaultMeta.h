// Identity and last writer of a vault, as its file meta.json holds them.
#pragma once

#include <string>

#include "common/Json.h"

namespace orvane {

struct VaultMeta {
  // Made once when the vault is created (a random version-4 UUID); empty when no identity is
  // known (a vault without meta.json).
  std::string storeId;
  std::string createdAt;    // timestamp text
  std::string lastDevice;   // deviceId of the device that last wrote the vault
  std::string lastWriteAt;  // timestamp text of that write
  // Members of meta.json that this program does not know, in their order; written back after
  // the four above.
  Json extra = Json::object();

  // {"storeId", "createdAt", "lastDevice", "lastWriteAt", extra members...}
  Json toJson() const;
  // Members that are missing or not texts read as the empty text.
  static VaultMeta fromJson(const Json& value);

  friend bool operator==(const VaultMeta&, const VaultMeta&) = default;
};

// A new identity: storeId = a random UUID, createdAt = lastWriteAt = now, lastDevice = deviceId.
VaultMeta newVaultMeta(const std::string& deviceId, const std::string& now);

}  // namespace orvane
