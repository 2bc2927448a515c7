// A vault's files through migration, fromVaultFiles and toVaultFiles: the write of the read of a
// write equals the write of the read. The input holds the files one after the other, each as a
// line "=== path" followed by its text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tests/fuzz/FuzzCheck.h"
#include "vault/VaultFormat.h"
#include "vault/VaultMigration.h"

using namespace orvane;

namespace {

VaultFiles filesOf(std::string_view input) {
  VaultFiles files;
  constexpr std::string_view kHead = "=== ";
  size_t at = input.find(kHead);
  while (at != std::string_view::npos) {
    const size_t pathEnd = input.find('\n', at);
    if (pathEnd == std::string_view::npos) break;
    const std::string path(input.substr(at + kHead.size(), pathEnd - at - kHead.size()));
    const size_t next = input.find("\n" + std::string(kHead), pathEnd);
    const size_t textEnd = next == std::string_view::npos ? input.size() : next;
    files.set(path, std::string(input.substr(pathEnd + 1, textEnd - pathEnd - 1)));
    at = next == std::string_view::npos ? next : next + 1;
  }
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const VaultFiles files = filesOf(std::string_view(reinterpret_cast<const char*>(data), size));
  const MigratedVaultFiles migrated = migrateVaultFiles(files);
  const Result<VaultSnapshot> read = fromVaultFiles(migrated.files);
  if (!read.ok()) return 0;
  const VaultFiles written = toVaultFiles(*read);
  const Result<VaultSnapshot> reread = fromVaultFiles(written);
  FUZZ_CHECK(reread.ok());
  FUZZ_CHECK(toVaultFiles(*reread) == written);
  FUZZ_CHECK(!migrateVaultFiles(written).changed);
  return 0;
}
