// The statement check: matching statement lines with the ledger's entries of a period, and the
// list operations on its findings. Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ledger/ReconcileItem.h"
#include "ledger/StatementLine.h"
#include "ledger/Transaction.h"

namespace orvane {

// Two YYYY-MM-DD days, both included; compared as texts.
struct DateRange {
  std::string from;
  std::string to;
};

// The day number (days since 1970-01-01) of the first 10 characters of a date read as midnight
// UTC: YYYY-MM-DD with a month of 1 to 12 and a day of 1 to 31, a day past the end of its month
// running into the next month (2025-02-31 is 2025-03-03), as the web platform reads it. Nothing
// for any other text.
std::optional<long> dayNumber(std::string_view date);
// Whole days between two dates; nothing when either cannot be read.
std::optional<long> dayDistance(std::string_view a, std::string_view b);

// The findings of one check: lines and non-deleted entries within the range are paired greedily,
// first at the same amount within 4 days (silently), then at an amount of the same sign within
// 20 % and 2 days ("amount-diff"); the rest become "missing-app" (lines) and "missing-bank"
// (entries). Items of the second pass, then the lines, then the entries, each in sorted order.
std::vector<ReconcileItem> matchStatement(const std::vector<StatementLine>& lines,
                                          const std::vector<Transaction>& transactions, const DateRange& range,
                                          const std::string& now);

// The item with that id gets resolvedAt and updatedAt `now`; an unknown id changes nothing.
std::vector<ReconcileItem> markResolved(std::vector<ReconcileItem> items, std::string_view id, const std::string& now);
// Declares a "missing-app" item and a "missing-bank" item to be one operation: both resolved, and
// a pending "amount-diff" item of the two appended. Unchanged when either is missing or lacks its
// statement / entry.
std::vector<ReconcileItem> linkItems(std::vector<ReconcileItem> items, std::string_view missingAppId,
                                     std::string_view missingBankId, const std::string& now);

}  // namespace orvane
