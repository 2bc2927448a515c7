// One ledger entry. A plain value: copies are cheap (the members are shared and immutable) and a
// change makes a new record, so a copy handed to a worker or kept by a screen never changes.
//
// A record read from storage keeps every member, in its order, through every copy and write:
// members this program does not know, and known members whose value has an unexpected type (a
// number where a text is expected), are carried as they are. Such an odd value reads as absent
// through the typed accessors (an empty text, 0), and is written back unchanged.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/Json.h"

namespace orvane {

class Transaction {
 public:
  // The members this program knows, in the order a new record holds them.
  enum class Field : std::uint8_t {
    Id,
    Date,
    Cycle,
    Description,
    Montant,
    Panier,
    SousCategorie,
    UpdatedAt,
    DeletedAt,
    Reconciled,
  };
  static constexpr int kFieldCount = 10;
  static std::string_view fieldName(Field f);
  // The known member of that name, if any.
  static std::optional<Field> fieldNamed(std::string_view name);

  Transaction();  // a record with no member at all

  // Any JSON value; a value that is not an object gives a record with no member.
  static Transaction fromJson(const Json& value);
  Json toJson() const;
  // Appends the record as the vault's JSON text at nesting depth `depth`.
  void appendJsonText(std::string& out, int depth) const;

  // Whether the member is present with a value of its proper type.
  bool has(Field f) const;
  const std::string& id() const { return text(Field::Id); }
  const std::string& date() const { return text(Field::Date); }
  const std::string& cycle() const { return text(Field::Cycle); }
  const std::string& description() const { return text(Field::Description); }
  const std::string& panier() const { return text(Field::Panier); }
  const std::string& sousCategorie() const { return text(Field::SousCategorie); }
  const std::string& updatedAt() const { return text(Field::UpdatedAt); }
  const std::string& deletedAt() const { return text(Field::DeletedAt); }
  double montant() const;   // 0 when absent or not a number
  bool reconciled() const;  // false when absent or not a boolean
  // A tombstone carries a deletedAt: a non-empty text, or any other value JavaScript holds true.
  bool isTombstone() const;

  // Sets a text member (Id, Date, Cycle, Description, Panier, SousCategorie, UpdatedAt, DeletedAt),
  // replacing an odd value in its place, or appending the member when absent.
  void setText(Field f, std::string value);
  void setMontant(double value);
  void setReconciled(bool value);
  // Removes a known member, whatever its value.
  void erase(Field f);

  // Any member by name, known or not, as JSON; null when absent.
  Json member(std::string_view key) const;
  // Sets any member by name: known names go to their typed slot when the value has the proper
  // type, every other value is carried as it is. Appends when absent.
  void setMember(std::string_view key, Json value);
  std::vector<std::string> memberNames() const;
  size_t memberCount() const;

  // Same members, same order, same values.
  friend bool operator==(const Transaction& a, const Transaction& b);
  // Whether both are copies of one record (so equal without looking at any member); false says
  // nothing about their values.
  bool sharesRecordWith(const Transaction& other) const { return rec_ == other.rec_; }

 private:
  struct Rec;
  const std::string& text(Field f) const;
  Rec& mutate();

  std::shared_ptr<const Rec> rec_;
};

}  // namespace orvane
