#include "ledger/Transaction.h"

#include <array>
#include <optional>

#include "common/JsonText.h"

namespace orvane {

namespace {

constexpr std::array<std::string_view, Transaction::kFieldCount> kFieldNames = {
    "id", "date", "cycle", "description", "montant", "panier", "sousCategorie", "updatedAt", "deletedAt", "reconciled"};

// Order entries below this value name a typed field; from it on, an entry of `extras`.
constexpr std::uint16_t kExtraBase = 16;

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
  std::vector<std::uint16_t> order;
  std::vector<std::pair<std::string, Json>> extras;

  bool hasTyped(Field f) const { return (typed >> static_cast<int>(f)) & 1U; }

  Json typedValue(Field f) const {
    if (f == Field::Montant) return montant;
    if (f == Field::Reconciled) return reconciled;
    const int slot = textSlot(f);
    return slot >= 0 ? Json(texts[static_cast<size_t>(slot)]) : Json();
  }

  std::string_view nameAt(std::uint16_t entry) const {
    return entry < kExtraBase ? kFieldNames[entry] : std::string_view(extras[entry - kExtraBase].first);
  }

  Json valueAt(std::uint16_t entry) const {
    return entry < kExtraBase ? typedValue(static_cast<Field>(entry)) : extras[entry - kExtraBase].second;
  }

  int extraIndex(std::string_view key) const {
    for (size_t i = 0; i < extras.size(); ++i) {
      if (extras[i].first == key) return static_cast<int>(i);
    }
    return -1;
  }

  void removeExtra(int index, std::optional<std::uint16_t> replacement) {
    const auto entry = static_cast<std::uint16_t>(kExtraBase + index);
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
    extras.erase(extras.begin() + index);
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

  void set(std::string_view key, Json value) {
    const std::optional<Field> f = fieldNamed(key);
    if (f && properType(*f, value)) {
      const auto entry = static_cast<std::uint16_t>(*f);
      if (!hasTyped(*f)) {
        const int extra = extraIndex(key);
        if (extra >= 0) {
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
      extras.emplace_back(std::string(key), std::move(value));
      const auto entry = static_cast<std::uint16_t>(kExtraBase + extras.size() - 1);
      for (auto& e : order) {
        if (e == static_cast<std::uint16_t>(*f)) e = entry;
      }
      return;
    }
    const int extra = extraIndex(key);
    if (extra >= 0) {
      extras[static_cast<size_t>(extra)].second = std::move(value);
    } else {
      extras.emplace_back(std::string(key), std::move(value));
      order.push_back(static_cast<std::uint16_t>(kExtraBase + extras.size() - 1));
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
  for (std::uint16_t entry : rec_->order) out[std::string(rec_->nameAt(entry))] = rec_->valueAt(entry);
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
  for (std::uint16_t entry : rec_->order) {
    if (!first) out += ",\n";
    first = false;
    out += inner;
    appendJsonString(out, rec_->nameAt(entry));
    out += ": ";
    if (entry >= kExtraBase) {
      orvane::appendJsonText(out, rec_->extras[entry - kExtraBase].second, depth + 1);
    } else if (entry == static_cast<std::uint16_t>(Field::Montant)) {
      appendJsNumber(out, rec_->montant);
    } else if (entry == static_cast<std::uint16_t>(Field::Reconciled)) {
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
  const int extra = rec_->extraIndex("deletedAt");
  return extra >= 0 && truthy(rec_->extras[static_cast<size_t>(extra)].second);
}

Transaction::Rec& Transaction::mutate() {
  // Copy on write: a record shared with other copies is cloned before it changes.
  if (rec_.use_count() != 1) rec_ = std::make_shared<Rec>(*rec_);
  return const_cast<Rec&>(*rec_);
}

void Transaction::setText(Field f, std::string value) { mutate().set(fieldName(f), Json(std::move(value))); }
void Transaction::setMontant(double value) { mutate().set("montant", Json(value)); }
void Transaction::setReconciled(bool value) { mutate().set("reconciled", Json(value)); }

void Transaction::erase(Field f) {
  Rec& r = mutate();
  if (r.hasTyped(f)) {
    r.clearTyped(f);
    std::erase(r.order, static_cast<std::uint16_t>(f));
    return;
  }
  const int extra = r.extraIndex(fieldName(f));
  if (extra >= 0) r.removeExtra(extra, std::nullopt);
}

Json Transaction::member(std::string_view key) const {
  if (auto f = fieldNamed(key); f && rec_->hasTyped(*f)) return rec_->typedValue(*f);
  const int extra = rec_->extraIndex(key);
  return extra >= 0 ? rec_->extras[static_cast<size_t>(extra)].second : Json();
}

void Transaction::setMember(std::string_view key, Json value) { mutate().set(key, std::move(value)); }

std::vector<std::string> Transaction::memberNames() const {
  std::vector<std::string> names;
  for (std::uint16_t entry : rec_->order) names.emplace_back(rec_->nameAt(entry));
  return names;
}

size_t Transaction::memberCount() const { return rec_->order.size(); }

bool operator==(const Transaction& a, const Transaction& b) {
  if (a.rec_ == b.rec_) return true;
  const auto& ra = *a.rec_;
  const auto& rb = *b.rec_;
  if (ra.order.size() != rb.order.size()) return false;
  for (size_t i = 0; i < ra.order.size(); ++i) {
    const std::uint16_t ea = ra.order[i];
    const std::uint16_t eb = rb.order[i];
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
