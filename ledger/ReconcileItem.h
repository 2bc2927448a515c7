// One finding of the statement check. Held as the JSON record it is stored as, so that members
// this program does not know travel through every merge and write; the accessors read it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/Json.h"
#include "common/JsonMember.h"
#include "ledger/StatementLine.h"

namespace orvane {

struct ReconcileItem {
  // Members: id, type ("amount-diff" | "missing-app" | "missing-bank"), statement (for
  // amount-diff and missing-app), txId (for amount-diff and missing-bank), updatedAt, resolvedAt.
  Json record = Json::object();

  std::string id() const { return textMember(record, "id"); }
  std::string type() const { return textMember(record, "type"); }
  std::string txId() const { return textMember(record, "txId"); }
  std::string updatedAt() const { return textMember(record, "updatedAt"); }
  std::string resolvedAt() const { return textMember(record, "resolvedAt"); }
  // Pending while it has no resolvedAt (absent, or a value JavaScript holds false).
  bool pending() const;
  std::optional<StatementLine> statement() const;

  static ReconcileItem fromJson(const Json& value) { return ReconcileItem{value}; }
  const Json& toJson() const { return record; }

  friend bool operator==(const ReconcileItem&, const ReconcileItem&) = default;
};

// The merge of two lists of findings, shared by the vault sync (the device's list, then the vault's)
// and the statement check (the kept list, then the new findings). One item per id, in first-seen
// order (`first`, then `second`). For two items with one id: the base is the one with the later
// updatedAt (the first on a tie), and the resolution time is the later seen item's resolvedAt when
// it has one, else the first's: a finding resolved on either side stays resolved.
std::vector<ReconcileItem> mergeReconcileItems(const std::vector<ReconcileItem>& first,
                                               const std::vector<ReconcileItem>& second);

}  // namespace orvane
