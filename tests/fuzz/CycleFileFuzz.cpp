// Cycle-file text through the fast reader, checked against the generic reader: whatever the fast
// reader takes, it takes as the generic reader and Transaction::fromJson do.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/JsonText.h"
#include "tests/fuzz/FuzzCheck.h"
#include "vault/CycleFileReader.h"

using namespace orvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<std::vector<Transaction>> fast = readCycleFileFast(text);
  // The same read leaving the texts in a shared copy of the file's text takes the same texts, as
  // the same records.
  const std::optional<std::vector<Transaction>> shared =
      readCycleFileFast(std::make_shared<const std::string>(text), TransactionBatch());
  FUZZ_CHECK(fast.has_value() == shared.has_value());
  if (!fast) return 0;
  FUZZ_CHECK(*fast == *shared);
  const Result<Json> parsed = parseJson(text);
  FUZZ_CHECK(parsed.ok());
  FUZZ_CHECK(parsed->is_array());
  FUZZ_CHECK(parsed->size() == fast->size());
  for (size_t i = 0; i < fast->size(); ++i) {
    const Transaction generic = Transaction::fromJson((*parsed)[i]);
    FUZZ_CHECK(generic == (*fast)[i]);
    FUZZ_CHECK(generic.memberNames() == (*fast)[i].memberNames());
    std::string a;
    std::string b;
    generic.appendJsonText(a, 1);
    (*fast)[i].appendJsonText(b, 1);
    FUZZ_CHECK(a == b);
  }
  return 0;
}
