#include "ledger/Transaction.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>

#include "common/JsonText.h"

namespace orvane {

namespace {

constexpr std::array<std::string_view, Transaction::kFieldCount> kFieldNames = {
    "id", "date", "cycle", "description", "montant", "panier", "sousCategorie", "updatedAt", "deletedAt", "reconciled"};

// Order entries below this value name a typed field; from it on, an entry of `extras`. Entries are
// 32 bits wide: a record would need gigabytes of text to hold more members than they can number.
using OrderEntry = std::uint32_t;
constexpr OrderEntry kExtraBase = 16;
constexpr size_t kMaxExtras = std::numeric_limits<OrderEntry>::max() - kExtraBase;
constexpr size_t kNoExtra = static_cast<size_t>(-1);

std::optional<Transaction::Field> fieldNamed(std::string_view key) {
  // The names differ by length but for updatedAt and deletedAt: one comparison at most, after the
  // first letter for those two.
  using F = Transaction::Field;
  // The length is known by the case: the comparison is inlined, with no call.
  const auto is = [&](F f) -> std::optional<F> {
    const std::string_view name = kFieldNames[static_cast<size_t>(f)];
    if (std::memcmp(key.data(), name.data(), name.size()) == 0) return f;
    return std::nullopt;
  };
  switch (key.size()) {
    case 2:
      return is(F::Id);
    case 4:
      return is(F::Date);
    case 5:
      return is(F::Cycle);
    case 6:
      return is(F::Panier);
    case 7:
      return is(F::Montant);
    case 9:
      return is(key[0] == 'u' ? F::UpdatedAt : F::DeletedAt);
    case 10:
      return is(F::Reconciled);
    case 11:
      return is(F::Description);
    case 13:
      return is(F::SousCategorie);
    default:
      return std::nullopt;
  }
}

int textSlot(Transaction::Field f) {
  switch (f) {
    case Transaction::Field::Id:
      return 0;
    case Transaction::Field::Date:
      return 1;
    case Transaction::Field::Cycle:
      return 2;
    case Transaction::Field::Description:
      return 3;
    case Transaction::Field::Panier:
      return 4;
    case Transaction::Field::SousCategorie:
      return 5;
    case Transaction::Field::UpdatedAt:
      return 6;
    case Transaction::Field::DeletedAt:
      return 7;
    default:
      return -1;
  }
}

bool properType(Transaction::Field f, const Json& value) {
  if (f == Transaction::Field::Montant) return value.is_number();
  if (f == Transaction::Field::Reconciled) return value.is_boolean();
  return value.is_string();
}

// JavaScript's truthiness of a JSON value.
bool truthy(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return false;
    case Json::value_t::boolean:
      return v.get<bool>();
    case Json::value_t::string:
      return !v.get_ref<const std::string&>().empty();
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: {
      const double d = v.get<double>();
      return d == d && d != 0;
    }
    default:
      return true;
  }
}

}  // namespace

// What few records have: texts set one by one (not read in a batch), members this program does not
// know or with an odd value, and then the member order in full.
struct RecMore {
  std::array<std::string, 8> texts;  // the texts marked as owned
  std::vector<OrderEntry> order;     // the order, once the record has an extra member
  // The other members in their order, looked up by name through the object's hashed index, so
  // that reading a record of many members takes time linear in their number.
  JsonObject<std::string, Json> extras;
};

struct Transaction::Rec {
  // Each text is either the bytes [at, at + len) from `base` (a batch's buffer), or, when its bit
  // of `owned` is set, more->texts[slot].
  const char* base = nullptr;
  std::array<std::uint32_t, 8> at{};
  std::array<std::uint32_t, 8> len{};
  double montant = 0;
  std::uint16_t typed = 0;  // one bit per Field present with its proper type
  std::uint8_t owned = 0;
  bool reconciled = false;
  // The member order while every member is a typed one (each at most once): field numbers. Once
  // the record has an extra member, the order is more->order.
  bool longOrder = false;
  std::uint8_t shortCount = 0;
  std::array<std::uint8_t, Transaction::kFieldCount> shortOrder{};
  // The batch that `base` points into, for a record copied out of it.
  std::shared_ptr<const void> keep;
  std::unique_ptr<RecMore> more;

  Rec() = default;
  Rec(Rec&&) noexcept = default;
  Rec& operator=(Rec&&) noexcept = default;
  Rec(const Rec& other)
      : base(other.base),
        at(other.at),
        len(other.len),
        montant(other.montant),
        typed(other.typed),
        owned(other.owned),
        reconciled(other.reconciled),
        longOrder(other.longOrder),
        shortCount(other.shortCount),
        shortOrder(other.shortOrder),
        keep(other.keep),
        more(other.more ? std::make_unique<RecMore>(*other.more) : nullptr) {}
  Rec& operator=(const Rec&) = delete;

  RecMore& extra() {
    if (!more) more = std::make_unique<RecMore>();
    return *more;
  }
  bool hasExtras() const { return more && !more->extras.empty(); }
  const JsonObject<std::string, Json>* extrasOrNull() const { return more ? &more->extras : nullptr; }

  std::string_view textAt(size_t slot) const {
    if ((owned >> slot) & 1U) return more->texts[slot];
    if (len[slot] == 0) return {};
    return {base + at[slot], len[slot]};
  }
  void setOwnedText(size_t slot, std::string value) {
    extra().texts[slot] = std::move(value);
    owned = static_cast<std::uint8_t>(owned | (1U << slot));
  }
  void setBatchText(size_t slot, size_t from, size_t size) {
    if ((owned >> slot) & 1U) {
      more->texts[slot].clear();
      owned = static_cast<std::uint8_t>(owned & ~(1U << slot));
    }
    at[slot] = static_cast<std::uint32_t>(from);
    len[slot] = static_cast<std::uint32_t>(size);
  }
  void clearText(size_t slot) { setBatchText(slot, 0, 0); }

  // The member order.
  size_t orderSize() const { return longOrder ? more->order.size() : shortCount; }
  OrderEntry orderAt(size_t i) const { return longOrder ? more->order[i] : shortOrder[i]; }
  template <typename Fn>
  void forEachOrder(Fn&& fn) const {
    if (longOrder) {
      for (OrderEntry e : more->order) fn(e);
    } else {
      for (size_t i = 0; i < shortCount; ++i) fn(static_cast<OrderEntry>(shortOrder[i]));
    }
  }
  std::vector<OrderEntry>& toLongOrder() {
    RecMore& m = extra();
    if (!longOrder) {
      m.order.assign(shortOrder.begin(), shortOrder.begin() + shortCount);
      longOrder = true;
      shortCount = 0;
    }
    return m.order;
  }
  void orderPush(OrderEntry e) {
    // A typed field is in the order at most once, so the short order never overflows.
    if (!longOrder && e < kExtraBase && shortCount < shortOrder.size()) {
      shortOrder[shortCount++] = static_cast<std::uint8_t>(e);
      return;
    }
    toLongOrder().push_back(e);
  }
  void orderReplace(OrderEntry from, OrderEntry to) {
    if (!longOrder && to < kExtraBase) {
      for (size_t i = 0; i < shortCount; ++i) {
        if (shortOrder[i] == from) shortOrder[i] = static_cast<std::uint8_t>(to);
      }
      return;
    }
    for (auto& e : toLongOrder()) {
      if (e == from) e = to;
    }
  }
  void orderErase(OrderEntry e) {
    if (longOrder) {
      std::erase(more->order, e);
      return;
    }
    auto* end = std::remove(shortOrder.begin(), shortOrder.begin() + shortCount, static_cast<std::uint8_t>(e));
    shortCount = static_cast<std::uint8_t>(end - shortOrder.begin());
  }

  const std::pair<const std::string, Json>& extraAt(size_t index) const { return more->extras.data()[index]; }

  bool hasTyped(Field f) const { return (typed >> static_cast<int>(f)) & 1U; }

  Json typedValue(Field f) const {
    if (f == Field::Montant) return montant;
    if (f == Field::Reconciled) return reconciled;
    const int slot = textSlot(f);
    return slot >= 0 ? Json(std::string(textAt(static_cast<size_t>(slot)))) : Json();
  }

  std::string_view nameAt(OrderEntry entry) const {
    return entry < kExtraBase ? kFieldNames[entry] : std::string_view(extraAt(entry - kExtraBase).first);
  }

  Json valueAt(OrderEntry entry) const {
    return entry < kExtraBase ? typedValue(static_cast<Field>(entry)) : extraAt(entry - kExtraBase).second;
  }

  size_t extraIndex(std::string_view key) const {
    if (!hasExtras()) return kNoExtra;
    auto it = more->extras.find(key);
    return it == more->extras.end() ? kNoExtra : static_cast<size_t>(it - more->extras.begin());
  }

  // The order entry of a member appended to the extras; the order is then kept in full.
  OrderEntry appendExtra(std::string_view key, Json value) {
    toLongOrder();
    auto& extras = more->extras;
    if (extras.size() >= kMaxExtras) throw std::length_error("too many members in one entry");
    extras.emplace(std::string(key), std::move(value));
    return static_cast<OrderEntry>(kExtraBase + extras.size() - 1);
  }

  void removeExtra(size_t index, std::optional<OrderEntry> replacement) {
    const auto entry = static_cast<OrderEntry>(kExtraBase + index);
    std::vector<OrderEntry>& order = more->order;  // extras imply the full order
    for (auto it = order.begin(); it != order.end();) {
      if (*it == entry) {
        if (replacement) {
          *it = *replacement;
          ++it;
        } else {
          it = order.erase(it);
        }
      } else {
        if (*it > entry) --*it;
        ++it;
      }
    }
    more->extras.erase(more->extras.begin() + static_cast<std::ptrdiff_t>(index));
  }

  void storeTyped(Field f, Json value) {
    if (f == Field::Montant) {
      montant = value.get<double>();
    } else if (f == Field::Reconciled) {
      reconciled = value.get<bool>();
    } else if (const int slot = textSlot(f); slot >= 0) {
      setOwnedText(static_cast<size_t>(slot), std::move(value.get_ref<std::string&>()));
    }
  }

  void clearTyped(Field f) {
    typed = static_cast<std::uint16_t>(typed & ~(1U << static_cast<int>(f)));
    if (textSlot(f) >= 0) clearText(static_cast<size_t>(textSlot(f)));
    if (f == Field::Montant) montant = 0;
    if (f == Field::Reconciled) reconciled = false;
  }

  // Stores a value of the field's proper type without a JSON value on the way, when the member
  // is present with its type or absent altogether; false leaves the record unchanged (an odd
  // value under that name: `set` handles it).
  template <typename Store>
  bool setTypedDirect(Field f, Store store) {
    if (!hasTyped(f)) {
      if (extraIndex(kFieldNames[static_cast<size_t>(f)]) != kNoExtra) return false;
      orderPush(static_cast<OrderEntry>(f));
      typed = static_cast<std::uint16_t>(typed | (1U << static_cast<int>(f)));
    }
    store(*this);
    return true;
  }

  void set(std::string_view key, Json value) {
    const std::optional<Field> f = fieldNamed(key);
    if (f && properType(*f, value)) {
      const auto entry = static_cast<OrderEntry>(*f);
      if (!hasTyped(*f)) {
        const size_t extra = extraIndex(key);
        if (extra != kNoExtra) {
          removeExtra(extra, entry);
        } else {
          orderPush(entry);
        }
        typed = static_cast<std::uint16_t>(typed | (1U << static_cast<int>(*f)));
      }
      storeTyped(*f, std::move(value));
      return;
    }
    if (f && hasTyped(*f)) {
      clearTyped(*f);
      const OrderEntry entry = appendExtra(key, std::move(value));
      orderReplace(static_cast<OrderEntry>(*f), entry);
      return;
    }
    const size_t extra = extraIndex(key);
    if (extra != kNoExtra) {
      more->extras.data()[extra].second = std::move(value);
    } else {
      orderPush(appendExtra(key, std::move(value)));
    }
  }
};

std::string_view Transaction::fieldName(Field f) { return kFieldNames[static_cast<size_t>(f)]; }

Transaction::Transaction() : rec_(std::make_shared<Rec>()) {}

Transaction Transaction::fromJson(const Json& value) {
  Transaction t;
  if (!value.is_object()) return t;
  Rec& r = t.mutate();
  for (const auto& [key, member] : value.items()) r.set(key, member);
  return t;
}

Json Transaction::toJson() const {
  Json out = Json::object();
  rec_->forEachOrder([&](OrderEntry entry) { out[std::string(rec_->nameAt(entry))] = rec_->valueAt(entry); });
  return out;
}

void Transaction::appendJsonText(std::string& out, int depth) const {
  const Rec& r = *rec_;
  if (r.orderSize() == 0) {
    out += "{}";
    return;
  }
  out += "{\n";
  const size_t inner = static_cast<size_t>(depth + 1) * 2;
  bool first = true;
  r.forEachOrder([&](OrderEntry entry) {
    if (!first) out += ",\n";
    first = false;
    out.append(inner, ' ');
    if (entry >= kExtraBase) {
      const auto& [name, value] = r.extraAt(entry - kExtraBase);
      appendJsonString(out, name);
      out += ": ";
      orvane::appendJsonText(out, value, depth + 1);
      return;
    }
    // A known name needs no escape.
    out += '"';
    out += kFieldNames[entry];
    out += "\": ";
    if (entry == static_cast<OrderEntry>(Field::Montant)) {
      appendJsNumber(out, r.montant);
    } else if (entry == static_cast<OrderEntry>(Field::Reconciled)) {
      out += r.reconciled ? "true" : "false";
    } else {
      appendJsonString(out, text(static_cast<Field>(entry)));
    }
  });
  out += '\n';
  out.append(static_cast<size_t>(depth) * 2, ' ');
  out += '}';
}

bool Transaction::has(Field f) const { return rec_->hasTyped(f); }

std::string_view Transaction::text(Field f) const {
  const int slot = textSlot(f);
  return slot >= 0 ? rec_->textAt(static_cast<size_t>(slot)) : std::string_view();
}

double Transaction::montant() const { return rec_->montant; }
bool Transaction::reconciled() const { return rec_->reconciled; }

bool Transaction::isTombstone() const {
  if (rec_->hasTyped(Field::DeletedAt)) return !deletedAt().empty();
  const size_t extra = rec_->extraIndex("deletedAt");
  return extra != kNoExtra && truthy(rec_->extraAt(extra).second);
}

Transaction::Rec& Transaction::mutate() {
  // Copy on write: a record shared with other copies is cloned before it changes. A record of a
  // batch shares the batch's count: the clone keeps the batch, whose buffer holds its texts.
  if (rec_.use_count() != 1) {
    auto copy = std::make_shared<Rec>(*rec_);
    if (copy->base != nullptr && !copy->keep) copy->keep = rec_;
    rec_ = std::move(copy);
  }
  return const_cast<Rec&>(*rec_);
}

std::optional<Transaction::Field> Transaction::fieldNamed(std::string_view name) { return orvane::fieldNamed(name); }

void Transaction::setText(Field f, std::string value) {
  const int slot = textSlot(f);
  Rec& r = mutate();
  if (slot < 0) {
    r.set(fieldName(f), Json(std::move(value)));
    return;
  }
  if (!r.setTypedDirect(f, [&](Rec& rec) { rec.setOwnedText(static_cast<size_t>(slot), std::move(value)); }))
    r.set(fieldName(f), Json(std::move(value)));
}
void Transaction::setMontant(double value) {
  Rec& r = mutate();
  if (!r.setTypedDirect(Field::Montant, [value](Rec& rec) { rec.montant = value; })) r.set("montant", Json(value));
}
void Transaction::setReconciled(bool value) {
  Rec& r = mutate();
  if (!r.setTypedDirect(Field::Reconciled, [value](Rec& rec) { rec.reconciled = value; }))
    r.set("reconciled", Json(value));
}

void Transaction::erase(Field f) {
  Rec& r = mutate();
  if (r.hasTyped(f)) {
    r.clearTyped(f);
    r.orderErase(static_cast<OrderEntry>(f));
    return;
  }
  const size_t extra = r.extraIndex(fieldName(f));
  if (extra != kNoExtra) r.removeExtra(extra, std::nullopt);
}

Json Transaction::member(std::string_view key) const {
  if (auto f = fieldNamed(key); f && rec_->hasTyped(*f)) return rec_->typedValue(*f);
  const size_t extra = rec_->extraIndex(key);
  return extra != kNoExtra ? rec_->extraAt(extra).second : Json();
}

void Transaction::setMember(std::string_view key, Json value) { mutate().set(key, std::move(value)); }

std::vector<std::string> Transaction::memberNames() const {
  std::vector<std::string> names;
  names.reserve(rec_->orderSize());
  rec_->forEachOrder([&](OrderEntry entry) { names.emplace_back(rec_->nameAt(entry)); });
  return names;
}

size_t Transaction::memberCount() const { return rec_->orderSize(); }

bool operator==(const Transaction& a, const Transaction& b) {
  if (a.rec_ == b.rec_) return true;
  const auto& ra = *a.rec_;
  const auto& rb = *b.rec_;
  const size_t n = ra.orderSize();
  if (n != rb.orderSize()) return false;
  for (size_t i = 0; i < n; ++i) {
    const OrderEntry ea = ra.orderAt(i);
    const OrderEntry eb = rb.orderAt(i);
    if (ea < kExtraBase && ea == eb) {
      const auto f = static_cast<Transaction::Field>(ea);
      if (f == Transaction::Field::Montant) {
        if (!(ra.montant == rb.montant)) return false;
      } else if (f == Transaction::Field::Reconciled) {
        if (ra.reconciled != rb.reconciled) return false;
      } else if (const int slot = textSlot(f);
                 slot >= 0 && ra.textAt(static_cast<size_t>(slot)) != rb.textAt(static_cast<size_t>(slot))) {
        return false;
      }
      continue;
    }
    if (ra.nameAt(ea) != rb.nameAt(eb) || ra.valueAt(ea) != rb.valueAt(eb)) return false;
  }
  return true;
}

struct TransactionBatch::Block {
  std::shared_ptr<const std::string> source;  // when set, the records' texts lie in it
  std::string texts;                          // else here
  std::vector<Transaction::Rec> recs;

  const char* textBase() const { return source ? source->data() : texts.data(); }
};

TransactionBatch::TransactionBatch() = default;
TransactionBatch::~TransactionBatch() = default;
TransactionBatch::TransactionBatch(TransactionBatch&&) noexcept = default;
TransactionBatch& TransactionBatch::operator=(TransactionBatch&&) noexcept = default;

TransactionBatch::Block& TransactionBatch::block() {
  if (!block_) block_ = std::make_shared<Block>();
  return *block_;
}

std::string& TransactionBatch::texts() { return block().texts; }

void TransactionBatch::setSource(std::shared_ptr<const std::string> text) { block().source = std::move(text); }

void TransactionBatch::reserve(size_t records, size_t textBytes) {
  Block& b = block();
  b.recs.reserve(records);
  b.texts.reserve(textBytes);
  out_.reserve(records);
}

void TransactionBatch::beginRecord() { block().recs.emplace_back(); }

void TransactionBatch::addRecord(const PlainRecord& record) {
  Transaction::Rec& r = block().recs.emplace_back();
  for (int f = 0; f < Transaction::kFieldCount; ++f) {
    const int slot = textSlot(static_cast<Transaction::Field>(f));
    if (slot < 0) continue;
    r.at[static_cast<size_t>(slot)] = record.at[static_cast<size_t>(f)];
    r.len[static_cast<size_t>(slot)] = record.size[static_cast<size_t>(f)];
  }
  r.montant = record.montant;
  r.reconciled = record.reconciled;
  r.typed = record.present;
  r.shortCount = record.count;
  r.shortOrder = record.order;
}

Transaction::Rec& TransactionBatch::current() { return block_->recs.back(); }

void TransactionBatch::setText(Transaction::Field f, size_t at, size_t size) {
  const int slot = textSlot(f);
  Transaction::Rec& r = current();
  if (slot < 0 || at + size > std::numeric_limits<std::uint32_t>::max() ||
      !r.setTypedDirect(f, [&](Transaction::Rec& rec) { rec.setBatchText(static_cast<size_t>(slot), at, size); })) {
    r.set(Transaction::fieldName(f), Json(std::string(block_->textBase() + at, size)));
  }
}

void TransactionBatch::setOwnedText(Transaction::Field f, std::string value) {
  const int slot = textSlot(f);
  Transaction::Rec& r = current();
  if (slot < 0 || !r.setTypedDirect(f, [&](Transaction::Rec& rec) {
        rec.setOwnedText(static_cast<size_t>(slot), std::move(value));
      })) {
    r.set(Transaction::fieldName(f), Json(std::move(value)));
  }
}

void TransactionBatch::setMontant(double value) {
  Transaction::Rec& r = current();
  if (!r.setTypedDirect(Transaction::Field::Montant, [value](Transaction::Rec& rec) { rec.montant = value; }))
    r.set("montant", Json(value));
}

void TransactionBatch::setReconciled(bool value) {
  Transaction::Rec& r = current();
  if (!r.setTypedDirect(Transaction::Field::Reconciled, [value](Transaction::Rec& rec) { rec.reconciled = value; }))
    r.set("reconciled", Json(value));
}

void TransactionBatch::setMember(std::string_view key, Json value) { current().set(key, std::move(value)); }

std::vector<Transaction> TransactionBatch::finish() {
  // The records and the texts' buffer stay in the block, which every record's base points into
  // (the texts no longer move); each record shares the block's count.
  std::shared_ptr<Block> block = std::move(block_);
  std::vector<Transaction> out = std::move(out_);
  out_ = std::vector<Transaction>();
  if (!block) return out;
  out.reserve(block->recs.size());
  const char* base = block->textBase();
  for (Transaction::Rec& r : block->recs) {
    r.base = base;
    Transaction t(Transaction::NoRecord{});
    t.rec_ = std::shared_ptr<const Transaction::Rec>(block, &r);
    out.push_back(std::move(t));
  }
  return out;
}

}  // namespace orvane
