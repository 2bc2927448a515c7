#include <gtest/gtest.h>

#include <map>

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

// A system credential store that can be made to fail, as a secret service does when no daemon
// answers or a keyring prompt runs past the time limit.
class FlakyStore final : public CredentialStore {
 public:
  explicit FlakyStore(bool& failing) : failing_(failing) {}
  Result<std::optional<std::string>> load(const std::string& name) override {
    if (failing_) return Error(ErrorKind::Io, "Trousseau du système indisponible : délai dépassé");
    return kept_.load(name);
  }
  Status save(const std::string& name, const std::string& secret) override {
    if (failing_) return Error(ErrorKind::Io, "Trousseau du système indisponible : délai dépassé");
    return kept_.save(name, secret);
  }
  InMemoryCredentialStore kept_;

 private:
  bool& failing_;
};

// One failure of the system's store serves that call from memory; the next calls use the
// system's store again (today's store switched to memory for the rest of the run).
TEST(FallbackCredentialStoreTest, FallsBackToMemoryPerCallNotForTheRestOfTheRun) {
  bool failing = true;
  auto flaky = std::make_unique<FlakyStore>(failing);
  FlakyStore& system = *flaky;
  FallbackCredentialStore store(std::move(flaky));
  ASSERT_TRUE(store.save("rt", "kept-in-memory").ok());
  EXPECT_TRUE(store.inMemoryOnly());
  EXPECT_EQ(*store.load("rt"), std::optional<std::string>("kept-in-memory"));
  EXPECT_FALSE(store.saveLasting("rt", "x").ok());

  failing = false;
  // Nothing in the system's store yet: the run's memory copy still answers.
  EXPECT_EQ(*store.load("rt"), std::optional<std::string>("kept-in-memory"));
  ASSERT_TRUE(store.save("rt", "kept-for-good").ok());
  EXPECT_FALSE(store.inMemoryOnly());
  EXPECT_EQ(*system.kept_.load("rt"), std::optional<std::string>("kept-for-good"));
  EXPECT_EQ(*store.load("rt"), std::optional<std::string>("kept-for-good"));
  ASSERT_TRUE(store.save("rt", "").ok());
  EXPECT_EQ(*store.load("rt"), std::nullopt);
}

// With no secret service, the one-time move of the settings copy must not delete it: the token
// would then live in memory only and be lost for good at exit. It moves at the first run whose
// credential store keeps it.
TEST(RefreshTokenStoreTest, LegacyCopyStaysInTheSettingsUntilTheCredentialStoreKeepsIt) {
  bool failing = true;
  auto flaky = std::make_unique<FlakyStore>(failing);
  FlakyStore& system = *flaky;
  FallbackCredentialStore credentials(std::move(flaky));
  std::map<std::string, std::string> settings{{"qz-drive-refresh-v2", "rt-legacy"}};
  LegacyRefreshSettings legacy{[&](const std::string& key) -> std::optional<std::string> {
                                 const auto it = settings.find(key);
                                 if (it == settings.end()) return std::nullopt;
                                 return it->second;
                               },
                               [&](const std::string& key) { settings.erase(key); }};
  RefreshTokenStore store(credentials, legacy);
  EXPECT_EQ(*store.load(), std::optional<std::string>("rt-legacy"));
  EXPECT_EQ(settings.count("qz-drive-refresh-v2"), 1u);

  failing = false;
  RefreshTokenStore nextRun(credentials, legacy);
  EXPECT_EQ(*nextRun.load(), std::optional<std::string>("rt-legacy"));
  EXPECT_TRUE(settings.empty());
  EXPECT_EQ(*system.kept_.load("qz-drive-refresh-v2"), std::optional<std::string>("rt-legacy"));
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
