// A fast reader for the text of a cycle file (a JSON array of entry records), which is most of
// what a vault load reads. It builds the same Transaction records as parsing the text with the
// generic JSON reader and Transaction::fromJson would (members, order, values), without building
// a JSON tree first. It gives nothing for a text it does not take whole (anything that is not a
// well-formed array of objects, or any doubt): the caller then uses the generic reader, which
// also gives the reader's error message. Pure; any thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ledger/Transaction.h"

namespace orvane {

// Whether a text is known to be well-formed UTF-8 (whoever read it checked it, or made it so), or
// is to be checked with the rest.
enum class Utf8Text : bool { Unchecked, Checked };

std::optional<std::vector<Transaction>> readCycleFileFast(std::string_view text);
// The same, building the records in `batch`: one made by cycleFileBatch for this text holds the
// room they take, allocated where it was made (a parse on a helper thread then reuses the memory
// that the calling thread freed, rather than fresh pages of its own).
std::optional<std::vector<Transaction>> readCycleFileFast(std::string_view text, TransactionBatch batch);
// The same, the records' texts left in `text` where it holds them as they are (a string without
// escape): the records share it, and keep it as long as any of them lives.
std::optional<std::vector<Transaction>> readCycleFileFast(std::shared_ptr<const std::string> text,
                                                          TransactionBatch batch, Utf8Text utf8 = Utf8Text::Unchecked);
// `sourced`: for the reader that leaves the texts in the file's text (no room for them then).
TransactionBatch cycleFileBatch(std::string_view text, bool sourced = false);

}  // namespace orvane
