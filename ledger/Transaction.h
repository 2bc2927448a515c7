// One ledger entry. A plain value: copies are cheap (the members are shared and immutable) and a
// change makes a new record, so a copy handed to a worker or kept by a screen never changes.
// The texts are views of the record: valid while the record (any copy of it) lives unchanged.
//
// A record read from storage keeps every member, in its order, through every copy and write:
// members this program does not know, and known members whose value has an unexpected type (a
// number where a text is expected), are carried as they are. Such an odd value reads as absent
// through the typed accessors (an empty text, 0), and is written back unchanged.
#pragma once

#include <array>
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
  std::string_view id() const { return text(Field::Id); }
  std::string_view date() const { return text(Field::Date); }
  std::string_view cycle() const { return text(Field::Cycle); }
  std::string_view description() const { return text(Field::Description); }
  std::string_view panier() const { return text(Field::Panier); }
  std::string_view sousCategorie() const { return text(Field::SousCategorie); }
  std::string_view updatedAt() const { return text(Field::UpdatedAt); }
  std::string_view deletedAt() const { return text(Field::DeletedAt); }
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
  friend class TransactionBatch;
  struct Rec;
  struct NoRecord {};
  explicit Transaction(NoRecord) {}
  std::string_view text(Field f) const;
  Rec& mutate();

  std::shared_ptr<const Rec> rec_;
};

// Builds the records read from one stored file together: their texts go to one buffer and the
// records lie side by side in one block shared by all of them, so that reading thousands of entries
// allocates neither per member nor per record. The records are those that the same members set
// through Transaction's setters would give (order, odd values, a repeated name's last value).
class TransactionBatch {
 public:
  TransactionBatch();
  ~TransactionBatch();
  TransactionBatch(const TransactionBatch&) = delete;
  TransactionBatch& operator=(const TransactionBatch&) = delete;
  TransactionBatch(TransactionBatch&&) noexcept;
  TransactionBatch& operator=(TransactionBatch&&) noexcept;

  // The buffer the records' texts are appended to; a text is given by its place in it.
  std::string& texts();
  // The text the records are read from, shared instead: a text is then given by its place in it,
  // so that the records' texts stay where they were read, uncopied. Set before any text.
  void setSource(std::shared_ptr<const std::string> text);
  // Room for that many records and that many bytes of text, taken now: a batch prepared on one
  // thread and filled on another keeps its memory where it was prepared.
  void reserve(size_t records, size_t textBytes = 0);
  // A record of known members only, each at most once with a value of its proper type, gathered
  // apart: adding it gives the record that beginRecord and the setters give for the same members in
  // the same order, with one call for the record rather than one for each member.
  struct PlainRecord {
    // For each text member, its bytes in the source, or in texts() when the batch has none.
    std::array<std::uint32_t, Transaction::kFieldCount> at{};
    std::array<std::uint32_t, Transaction::kFieldCount> size{};
    double montant = 0;
    bool reconciled = false;
    std::uint16_t present = 0;  // one bit per Field
    std::uint8_t count = 0;     // members in `order`
    std::array<std::uint8_t, Transaction::kFieldCount> order{};

    bool has(Transaction::Field f) const { return (present >> static_cast<int>(f)) & 1U; }
    // Takes the member as the record's next one (its value set apart); the caller has seen that the
    // record lacks it.
    void append(Transaction::Field f) {
      present = static_cast<std::uint16_t>(present | (1U << static_cast<int>(f)));
      order[count++] = static_cast<std::uint8_t>(f);
    }
  };
  void addRecord(const PlainRecord& record);
  // Starts the next record, with no member.
  void beginRecord();
  // Sets a text member of the current record to the bytes [at, at + size) of the source, or of
  // texts() when the batch has none.
  void setText(Transaction::Field f, size_t at, size_t size);
  // Sets a text member of the current record to a text of its own (one that the source does not
  // hold as it is, such as a string decoded from its escapes).
  void setOwnedText(Transaction::Field f, std::string value);
  void setMontant(double value);
  void setReconciled(bool value);
  // Any member by name, as Transaction::setMember.
  void setMember(std::string_view key, Json value);
  // The records begun, in order. The batch is then empty, ready for another file.
  std::vector<Transaction> finish();

 private:
  struct Block;
  Block& block();
  Transaction::Rec& current();

  // The records and their texts, in the block that they will share.
  std::shared_ptr<Block> block_;
  std::vector<Transaction> out_;
};

}  // namespace orvane
