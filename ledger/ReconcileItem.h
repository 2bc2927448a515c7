// One finding of the statement check. Held as the JSON record it is stored as, so that members
// this program does not know travel through every merge and write. The record is shared and never
// changed in place (an edit copies it first), so a copy of a list of findings costs a counter per
// finding, not a copy of every record; the members the check reads are taken out once.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/Json.h"
#include "common/JsonMember.h"
#include "ledger/StatementLine.h"

namespace orvane {

class ReconcileItem {
 public:
  // Members: id, type ("amount-diff" | "missing-app" | "missing-bank"), statement (for
  // amount-diff and missing-app), txId (for amount-diff and missing-bank), updatedAt, resolvedAt.
  ReconcileItem() : ReconcileItem(Json::object()) {}
  explicit ReconcileItem(Json record);

  const std::string& id() const { return *held_->id; }
  const std::string& type() const { return *held_->type; }
  const std::string& txId() const { return *held_->txId; }
  const std::string& updatedAt() const { return *held_->updatedAt; }
  std::string resolvedAt() const { return textMember(held_->record, "resolvedAt"); }
  // Pending while it has no resolvedAt (absent, or a value JavaScript holds false).
  bool pending() const { return held_->pending; }
  std::optional<StatementLine> statement() const;

  static ReconcileItem fromJson(const Json& value) { return ReconcileItem{value}; }
  const Json& toJson() const { return held_->record; }
  // Changes this copy's record (the other copies keep theirs).
  void edit(const std::function<void(Json&)>& change);

  friend bool operator==(const ReconcileItem& a, const ReconcileItem& b) {
    return a.held_ == b.held_ || a.held_->record == b.held_->record;
  }

 private:
  // The record and its members read most, as texts inside the record itself (an empty text when
  // the member is missing or no text): the record never changes once held.
  struct Held {
    explicit Held(Json held);
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    const Json record;
    const std::string *id, *type, *txId, *updatedAt;
    bool pending;
  };
  static std::shared_ptr<const Held> hold(Json record);
  std::shared_ptr<const Held> held_;
};

// The merge of two lists of findings, shared by the vault sync (the device's list, then the vault's)
// and the statement check (the kept list, then the new findings). One item per id, in first-seen
// order (`first`, then `second`). For two items with one id: the base is the one with the later
// updatedAt (the first on a tie), and the resolution time is the later seen item's resolvedAt when
// it has one, else the first's: a finding resolved on either side stays resolved.
std::vector<ReconcileItem> mergeReconcileItems(const std::vector<ReconcileItem>& first,
                                               const std::vector<ReconcileItem>& second);

}  // namespace orvane
