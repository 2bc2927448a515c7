/*
 * Converts a VaultMeta to and from its meta.json object, keeping members it does not know in
 * `extra` so that a read followed by a write passes them through, and makes a fresh identity for a
 * new vault.
 */
#include "vault/VaultMeta.h"

#include "common/JsonMember.h"
#include "common/Random.h"

namespace orvane {

namespace {

// Names read into the four fields; fromJson copies every other member into `extra`.
constexpr const char* kKnown[] = {"storeId", "createdAt", "lastDevice", "lastWriteAt"};

}  // namespace

Json VaultMeta::toJson() const {
  Json out = Json::object();
  out["storeId"] = storeId;
  out["createdAt"] = createdAt;
  out["lastDevice"] = lastDevice;
  out["lastWriteAt"] = lastWriteAt;
  if (extra.is_object()) {
    for (const auto& [key, member] : extra.items()) out[key] = member;
  }
  return out;
}

VaultMeta VaultMeta::fromJson(const Json& value) {
  VaultMeta meta;
  // A value that is not an object gives a meta with all four texts empty and no extra members.
  if (!value.is_object()) return meta;
  meta.storeId = textMember(value, "storeId");
  meta.createdAt = textMember(value, "createdAt");
  meta.lastDevice = textMember(value, "lastDevice");
  meta.lastWriteAt = textMember(value, "lastWriteAt");
  for (const auto& [key, member] : value.items()) {
    bool known = false;
    for (const char* k : kKnown) known = known || key == k;
    if (!known) meta.extra[key] = member;
  }
  return meta;
}

VaultMeta newVaultMeta(const std::string& deviceId, const std::string& now) {
  VaultMeta meta;
  meta.storeId = randomUuidV4();
  meta.createdAt = now;
  meta.lastDevice = deviceId;
  meta.lastWriteAt = now;
  return meta;
}

}  // namespace orvane
