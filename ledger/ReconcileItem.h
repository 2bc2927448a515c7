// One finding of the statement check. Held as the JSON record it is stored as, so that members
// this program does not know travel through every merge and write; the accessors read it.
#pragma once

#include <optional>
#include <string>

#include "common/Json.h"
#include "ledger/StatementLine.h"

namespace orvane {

struct ReconcileItem {
  // Members: id, type ("amount-diff" | "missing-app" | "missing-bank"), statement (for
  // amount-diff and missing-app), txId (for amount-diff and missing-bank), updatedAt, resolvedAt.
  Json record = Json::object();

  std::string id() const { return text("id"); }
  std::string type() const { return text("type"); }
  std::string txId() const { return text("txId"); }
  std::string updatedAt() const { return text("updatedAt"); }
  std::string resolvedAt() const { return text("resolvedAt"); }
  // Pending while it has no resolvedAt (absent, or a value JavaScript holds false).
  bool pending() const;
  std::optional<StatementLine> statement() const;

  static ReconcileItem fromJson(const Json& value) { return ReconcileItem{value}; }
  const Json& toJson() const { return record; }

  friend bool operator==(const ReconcileItem&, const ReconcileItem&) = default;

 private:
  std::string text(const char* key) const;
};

}  // namespace orvane
