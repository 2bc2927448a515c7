#include <gtest/gtest.h>

#include "google/RefreshTokenStore.h"
#include "platform/SecretCredentialStore.h"

namespace orvane {
namespace {

// Runs against whatever the session offers: the real secret service when one answers, else the
// in-memory fallback. Either way a secret stored is read back and the empty text removes it.
TEST(SecretCredentialStoreTest, StoresReadsBackAndRemovesWithOrWithoutASecretService) {
  SecretCredentialStore store(std::chrono::seconds(5));
  const std::string name = "orvane-test-credential";
  ASSERT_TRUE(store.save(name, "value-1").ok());
  auto loaded = store.load(name);
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(*loaded, std::optional<std::string>("value-1"));
  ASSERT_TRUE(store.save(name, "").ok());
  loaded = store.load(name);
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(*loaded, std::nullopt);
  std::printf("secret service %s\n", store.inMemoryOnly() ? "absent: in-memory fallback" : "present");
}

TEST(RefreshTokenStoreTest, MovesALegacySettingsValueOnceThenReadsTheCredentialStore) {
  InMemoryCredentialStore credentials;
  std::map<std::string, std::string> settings{{"qz-drive-refresh-v2", "rt-legacy"}};
  int reads = 0;
  RefreshTokenStore store(credentials, {[&](const std::string& key) -> std::optional<std::string> {
                                          ++reads;
                                          const auto it = settings.find(key);
                                          if (it == settings.end()) return std::nullopt;
                                          return it->second;
                                        },
                                        [&](const std::string& key) { settings.erase(key); }});
  EXPECT_EQ(*store.load(), std::optional<std::string>("rt-legacy"));
  EXPECT_TRUE(settings.empty());
  EXPECT_EQ(*credentials.load("qz-drive-refresh-v2").value(), "rt-legacy");

  ASSERT_TRUE(store.save("rt-new").ok());
  EXPECT_EQ(*store.load(), std::optional<std::string>("rt-new"));
  EXPECT_EQ(reads, 1);
  ASSERT_TRUE(store.save("").ok());
  EXPECT_EQ(*store.load(), std::nullopt);
}

}  // namespace
}  // namespace orvane
