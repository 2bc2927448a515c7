// The whole-ledger JSON import: whatever it takes, its export reads back to the same export.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tests/fuzz/FuzzCheck.h"
#include "vault/LedgerJson.h"

using namespace orvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Result<LedgerData> read = parseLedgerJson(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!read.ok()) return 0;
  repairIncomingEntries(read->transactions, "2025-01-01T00:00:00.000Z");
  const std::string text = ledgerJsonText(*read);
  const Result<LedgerData> again = parseLedgerJson(text);
  FUZZ_CHECK(again.ok());
  FUZZ_CHECK(ledgerJsonText(*again) == text);
  return 0;
}
