#include "ledger/Transaction.h"

#include <array>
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
  for (int i = 0; i < Transaction::kFieldCount; ++i) {
    if (kFieldNames[static_cast<size_t>(i)] == key) return static_cast<Transaction::Field>(i);
  }
  return std::nullopt;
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

const std::string& emptyText() {
  static const std::string empty;
  return empty;
}

}  // namespace

struct Transaction::Rec {
  std::array<std::string, 8> texts;
  double montant = 0;
  bool reconciled = false;
  std::uint16_t typed = 0;  // one bit per Field present with its proper type
  std::vector<OrderEntry> order;
  // The other members in their order, looked up by name through the object's hashed index, so
  // that reading a record of many members takes time linear in their number.
  JsonObject<std::string, Json> extras;

  const std::pair<const std::string, Json>& extraAt(size_t index) const { return extras.data()[index]; }

  bool hasTyped(Field f) const { return (typed >> static_cast<int>(f)) & 1U; }

  Json typedValue(Field f) const {
    if (f == Field::Montant) return montant;
    if (f == Field::Reconciled) return reconciled;
    const int slot = textSlot(f);
    return slot >= 0 ? Json(texts[static_cast<size_t>(slot)]) : Json();
  }

  std::string_view nameAt(OrderEntry entry) const {
    return entry < kExtraBase ? kFieldNames[entry] : std::string_view(extraAt(entry - kExtraBase).first);
  }

  Json valueAt(OrderEntry entry) const {
    return entry < kExtraBase ? typedValue(static_cast<Field>(entry)) : extraAt(entry - kExtraBase).second;
  }

  size_t extraIndex(std::string_view key) const {
    auto it = extras.find(key);
    return it == extras.end() ? kNoExtra : static_cast<size_t>(it - extras.begin());
  }

  // The order entry of a member appended to `extras`.
  OrderEntry appendExtra(std::string_view key, Json value) {
    if (extras.size() >= kMaxExtras) throw std::length_error("too many members in one entry");
    extras.emplace(std::string(key), std::move(value));
    return static_cast<OrderEntry>(kExtraBase + extras.size() - 1);
  }

  void removeExtra(size_t index, std::optional<OrderEntry> replacement) {
    const auto entry = static_cast<OrderEntry>(kExtraBase + index);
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
    extras.erase(extras.begin() + static_cast<std::ptrdiff_t>(index));
  }

  void storeTyped(Field f, Json value) {
    if (f == Field::Montant) {
      montant = value.get<double>();
    } else if (f == Field::Reconciled) {
      reconciled = value.get<bool>();
    } else if (const int slot = textSlot(f); slot >= 0) {
      texts[static_cast<size_t>(slot)] = std::move(value.get_ref<std::string&>());
    }
  }

  void clearTyped(Field f) {
    typed = static_cast<std::uint16_t>(typed & ~(1U << static_cast<int>(f)));
    if (textSlot(f) >= 0) texts[static_cast<size_t>(textSlot(f))].clear();
    if (f == Field::Montant) montant = 0;
    if (f == Field::Reconciled) reconciled = false;
  }

  // Stores a value of the field's proper type without a JSON value on the way, when the member
  // is present with its type or absent altogether; false leaves the record unchanged (an odd
  // value under that name: `set` handles it).
  template <typename Store>
  bool setTypedDirect(Field f, Store store) {
    if (!hasTyped(f)) {
      if (!extras.empty() && extraIndex(kFieldNames[static_cast<size_t>(f)]) != kNoExtra) return false;
      if (order.capacity() == 0) order.reserve(Transaction::kFieldCount);
      order.push_back(static_cast<OrderEntry>(f));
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
          order.push_back(entry);
        }
        typed = static_cast<std::uint16_t>(typed | (1U << static_cast<int>(*f)));
      }
      storeTyped(*f, std::move(value));
      return;
    }
    if (f && hasTyped(*f)) {
      clearTyped(*f);
      const OrderEntry entry = appendExtra(key, std::move(value));
      for (auto& e : order) {
        if (e == static_cast<OrderEntry>(*f)) e = entry;
      }
      return;
    }
    const size_t extra = extraIndex(key);
    if (extra != kNoExtra) {
      extras.data()[extra].second = std::move(value);
    } else {
      order.push_back(appendExtra(key, std::move(value)));
    }
  }
};

std::string_view Transaction::fieldName(Field f) { return kFieldNames[static_cast<size_t>(f)]; }

Transaction::Transaction() : rec_(std::make_shared<Rec>()) {}

Transaction Transaction::fromJson(const Json& value) {
  Transaction t;
  if (!value.is_object()) return t;
  Rec& r = t.mutate();
  r.order.reserve(value.size());
  for (const auto& [key, member] : value.items()) r.set(key, member);
  return t;
}

Json Transaction::toJson() const {
  Json out = Json::object();
  for (OrderEntry entry : rec_->order) out[std::string(rec_->nameAt(entry))] = rec_->valueAt(entry);
  return out;
}

void Transaction::appendJsonText(std::string& out, int depth) const {
  if (rec_->order.empty()) {
    out += "{}";
    return;
  }
  out += "{\n";
  const std::string inner(static_cast<size_t>(depth + 1) * 2, ' ');
  bool first = true;
  for (OrderEntry entry : rec_->order) {
    if (!first) out += ",\n";
    first = false;
    out += inner;
    appendJsonString(out, rec_->nameAt(entry));
    out += ": ";
    if (entry >= kExtraBase) {
      orvane::appendJsonText(out, rec_->extraAt(entry - kExtraBase).second, depth + 1);
    } else if (entry == static_cast<OrderEntry>(Field::Montant)) {
      appendJsNumber(out, rec_->montant);
    } else if (entry == static_cast<OrderEntry>(Field::Reconciled)) {
      out += rec_->reconciled ? "true" : "false";
    } else {
      appendJsonString(out, text(static_cast<Field>(entry)));
    }
  }
  out += '\n';
  out.append(static_cast<size_t>(depth) * 2, ' ');
  out += '}';
}

bool Transaction::has(Field f) const { return rec_->hasTyped(f); }

const std::string& Transaction::text(Field f) const {
  const int slot = textSlot(f);
  return slot >= 0 ? rec_->texts[static_cast<size_t>(slot)] : emptyText();
}

double Transaction::montant() const { return rec_->montant; }
bool Transaction::reconciled() const { return rec_->reconciled; }

bool Transaction::isTombstone() const {
  if (rec_->hasTyped(Field::DeletedAt)) return !deletedAt().empty();
  const size_t extra = rec_->extraIndex("deletedAt");
  return extra != kNoExtra && truthy(rec_->extraAt(extra).second);
}

Transaction::Rec& Transaction::mutate() {
  // Copy on write: a record shared with other copies is cloned before it changes.
  if (rec_.use_count() != 1) rec_ = std::make_shared<Rec>(*rec_);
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
  if (!r.setTypedDirect(f, [&](Rec& rec) { rec.texts[static_cast<size_t>(slot)] = std::move(value); }))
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
    std::erase(r.order, static_cast<OrderEntry>(f));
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
  for (OrderEntry entry : rec_->order) names.emplace_back(rec_->nameAt(entry));
  return names;
}

size_t Transaction::memberCount() const { return rec_->order.size(); }

bool operator==(const Transaction& a, const Transaction& b) {
  if (a.rec_ == b.rec_) return true;
  const auto& ra = *a.rec_;
  const auto& rb = *b.rec_;
  if (ra.order.size() != rb.order.size()) return false;
  for (size_t i = 0; i < ra.order.size(); ++i) {
    const OrderEntry ea = ra.order[i];
    const OrderEntry eb = rb.order[i];
    if (ea < kExtraBase && ea == eb) {
      const auto f = static_cast<Transaction::Field>(ea);
      if (f == Transaction::Field::Montant) {
        if (!(ra.montant == rb.montant)) return false;
      } else if (f == Transaction::Field::Reconciled) {
        if (ra.reconciled != rb.reconciled) return false;
      } else if (const int slot = textSlot(f);
                 slot >= 0 && ra.texts[static_cast<size_t>(slot)] != rb.texts[static_cast<size_t>(slot)]) {
        return false;
      }
      continue;
    }
    if (ra.nameAt(ea) != rb.nameAt(eb) || ra.valueAt(ea) != rb.valueAt(eb)) return false;
  }
  return true;
}

}  // namespace orvane
