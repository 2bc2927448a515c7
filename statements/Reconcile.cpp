#include "statements/Reconcile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "statements/TextRules.h"

namespace orvane {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Days from 1970-01-01 to the first of a month of the proleptic Gregorian calendar.
long daysFromCivil(long y, long m, long d) {
  y -= m <= 2 ? 1 : 0;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

}  // namespace

std::optional<long> dayNumber(std::string_view date) {
  if (date.size() < 10) return std::nullopt;
  const std::string_view t = date.substr(0, 10);
  for (int i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (!isDigit(t[static_cast<std::size_t>(i)])) return std::nullopt;
  }
  if (t[4] != '-' || t[7] != '-') return std::nullopt;
  const auto num = [&](std::size_t at, std::size_t len) {
    long n = 0;
    for (std::size_t i = at; i < at + len; ++i) n = n * 10 + (t[i] - '0');
    return n;
  };
  const long year = num(0, 4), month = num(5, 2), day = num(8, 2);
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  return daysFromCivil(year, month, 1) + day - 1;
}

std::optional<long> dayDistance(std::string_view a, std::string_view b) {
  const auto da = dayNumber(a);
  const auto db = dayNumber(b);
  if (!da || !db) return std::nullopt;
  return std::labs(*da - *db);
}

namespace {

constexpr long kSameAmountDays = 4;
constexpr long kNearAmountDays = 2;
constexpr double kNearAmountRatio = 0.2;
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

bool inRange(std::string_view date, const DateRange& range) { return range.from <= date && date <= range.to; }

bool sameSign(double a, double b) { return (a >= 0 && b >= 0) || (a < 0 && b < 0); }

// The near-amount test exactly as written: |a - b| / max(|a|, |b|) <= 0.2.
bool nearAmount(double a, double b) {
  if (!sameSign(a, b)) return false;
  return std::fabs(a - b) / std::max(std::fabs(a), std::fabs(b)) <= kNearAmountRatio;
}

// Sort key of a text: whether it compares by its bytes, to skip the collator for dates and ids.
struct OrderedText {
  std::string_view text;
  bool plain;
  explicit OrderedText(std::string_view t) : text(t), plain(true) {
    for (char c : t) {
      if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '-')) {
        plain = false;
        break;
      }
    }
  }
};

int compareOrdered(const OrderedText& a, const OrderedText& b) {
  if (a.plain && b.plain) {
    const int c = a.text.compare(b.text);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  return statements::compareLocaleText(a.text, b.text);
}

struct Sorted {
  OrderedText date;
  double montant;
  OrderedText tie;  // hash of a line, id of an entry
  std::uint32_t source;
  std::optional<long> day;
};

// A date written YYYY-MM-DD in digits as the number YYYYMMDD, which orders as its text does; 0 for
// any other text.
std::uint32_t isoDateKey(std::string_view date) {
  if (date.size() != 10 || date[4] != '-' || date[7] != '-') return 0;
  std::uint32_t n = 0;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (!isDigit(date[i])) return 0;
    n = n * 10 + static_cast<std::uint32_t>(date[i] - '0');
  }
  return n;
}

// Stable order by date, amount and tie. When every date is written YYYY-MM-DD (and every amount
// is a number), small keys are sorted (their dates as numbers) and the items placed once after.
void sortByDateAmountTie(std::vector<Sorted>& v) {
  struct Key {
    std::uint32_t date;
    std::uint32_t index;
    double montant;
  };
  std::vector<Key> keys;
  keys.reserve(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    const std::uint32_t date = isoDateKey(v[i].date.text);
    if (date == 0 || std::isnan(v[i].montant)) break;  // NaN would break std::sort's order
    keys.push_back({date, static_cast<std::uint32_t>(i), v[i].montant});
  }
  if (keys.size() < v.size()) {
    std::stable_sort(v.begin(), v.end(), [](const Sorted& a, const Sorted& b) {
      if (int c = compareOrdered(a.date, b.date)) return c < 0;
      if (a.montant != b.montant) return a.montant < b.montant;
      return compareOrdered(a.tie, b.tie) < 0;
    });
    return;
  }
  std::sort(keys.begin(), keys.end(), [&v](const Key& a, const Key& b) {
    if (a.date != b.date) return a.date < b.date;
    if (a.montant != b.montant) return a.montant < b.montant;
    if (int c = compareOrdered(v[a.index].tie, v[b.index].tie)) return c < 0;
    return a.index < b.index;
  });
  std::vector<Sorted> sorted;
  sorted.reserve(v.size());
  for (const Key& k : keys) sorted.push_back(v[k.index]);
  v = std::move(sorted);
}

std::uint64_t amountBits(double montant) {
  montant += 0.0;  // -0 and +0 are one amount
  std::uint64_t bits;
  std::memcpy(&bits, &montant, sizeof bits);
  return bits;
}

// Entries of one day and one sign, ordered by magnitude, with a minimum tree over their
// positions in the sorted entry list: "the first unpaired entry whose magnitude lies in [lo, hi]"
// in logarithmic time. A tree node holds position << 32 | leaf, so the minimum names its leaf;
// a removed entry's leaf holds kEmpty.
class MagnitudeGroup {
 public:
  static constexpr std::uint64_t kEmpty = std::numeric_limits<std::uint64_t>::max();

  void add(double magnitude, std::uint32_t position) { items_.push_back({magnitude, position}); }
  void build() {
    std::sort(items_.begin(), items_.end(), [](const Item& a, const Item& b) {
      return a.magnitude != b.magnitude ? a.magnitude < b.magnitude : a.position < b.position;
    });
    size_ = items_.size();
    tree_.assign(2 * size_, kEmpty);
    for (std::size_t i = 0; i < size_; ++i) tree_[size_ + i] = leafValue(i);
    for (std::size_t i = size_; i-- > 1;) tree_[i] = std::min(tree_[2 * i], tree_[2 * i + 1]);
  }
  // Leaves of the entries whose magnitude lies in [lo, hi]: [first, last).
  std::pair<std::size_t, std::size_t> span(double lo, double hi) const {
    auto first =
        std::lower_bound(items_.begin(), items_.end(), lo, [](const Item& it, double v) { return it.magnitude < v; });
    auto last = std::upper_bound(first, items_.end(), hi, [](double v, const Item& it) { return v < it.magnitude; });
    return {static_cast<std::size_t>(first - items_.begin()), static_cast<std::size_t>(last - items_.begin())};
  }
  // The smallest position << 32 | leaf among the leaves [from, to), or kEmpty.
  std::uint64_t first(std::size_t from, std::size_t to) const {
    std::uint64_t best = kEmpty;
    for (std::size_t l = from + size_, r = to + size_; l < r; l >>= 1, r >>= 1) {
      if (l & 1) best = std::min(best, tree_[l++]);
      if (r & 1) best = std::min(best, tree_[--r]);
    }
    return best;
  }
  void remove(std::size_t leaf) { set(leaf, kEmpty); }
  void restore(std::size_t leaf) { set(leaf, leafValue(leaf)); }

 private:
  struct Item {
    double magnitude;
    std::uint32_t position;
  };
  std::uint64_t leafValue(std::size_t leaf) const {
    return (static_cast<std::uint64_t>(items_[leaf].position) << 32) | leaf;
  }
  void set(std::size_t leaf, std::uint64_t value) {
    std::size_t i = leaf + size_;
    tree_[i] = value;
    for (i >>= 1; i >= 1; i >>= 1) tree_[i] = std::min(tree_[2 * i], tree_[2 * i + 1]);
  }
  std::vector<Item> items_;
  std::vector<std::uint64_t> tree_;
  std::size_t size_ = 0;
};

// A new finding's record: id (`prefix` then `parts`), type, statement (unless null), txId (unless
// null) and updatedAt, in that order. Its members are reserved at once: a check makes thousands.
Json findingRecord(std::string_view prefix, std::initializer_list<std::string_view> parts, const char* type,
                   Json statement, const std::string_view* txId, const std::string& now) {
  std::string id;
  std::size_t length = prefix.size();
  for (std::string_view part : parts) length += part.size();
  id.reserve(length);
  id += prefix;
  for (std::string_view part : parts) id += part;
  Json item = Json::object();
  auto& members = item.get_ref<Json::object_t&>();
  members.reserve(5);
  members.emplace("id", std::move(id));
  members.emplace("type", type);
  if (!statement.is_null()) members.emplace("statement", std::move(statement));
  if (txId != nullptr) members.emplace("txId", std::string(*txId));
  members.emplace("updatedAt", now);
  return item;
}

}  // namespace

std::vector<ReconcileItem> matchStatement(const std::vector<StatementLine>& lines,
                                          const std::vector<Transaction>& transactions, const DateRange& range,
                                          const std::string& now) {
  std::vector<Sorted> ls;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const StatementLine& l = lines[i];
    if (!inRange(l.date, range)) continue;
    ls.push_back(
        {OrderedText(l.date), l.montant, OrderedText(l.hash), static_cast<std::uint32_t>(i), dayNumber(l.date)});
  }
  std::vector<Sorted> es;
  for (std::size_t i = 0; i < transactions.size(); ++i) {
    const Transaction& t = transactions[i];
    if (t.isTombstone() || !inRange(t.date(), range)) continue;
    es.push_back(
        {OrderedText(t.date()), t.montant(), OrderedText(t.id()), static_cast<std::uint32_t>(i), dayNumber(t.date())});
  }
  sortByDateAmountTie(ls);
  sortByDateAmountTie(es);

  std::vector<std::uint32_t> lineMatch(ls.size(), kNone);  // entry position paired with each line
  std::vector<char> entryPaired(es.size(), 0);

  // Pass 1, same amount within 4 days. Entries of one amount and one day qualify alike for a
  // line, so the first unpaired of each such run is the only one to look at. The entries are
  // sorted by amount, day and position: a line's candidates are the runs of its amount over its
  // nine days, found by one search and read in a row.
  {
    struct Keyed {
      std::uint64_t amount;
      long day;
      std::uint32_t position;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(es.size());
    for (std::uint32_t p = 0; p < es.size(); ++p) {
      if (es[p].day) keyed.push_back({amountBits(es[p].montant), *es[p].day, p});
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
      if (a.amount != b.amount) return a.amount < b.amount;
      if (a.day != b.day) return a.day < b.day;
      return a.position < b.position;
    });
    // At each run's first index: where the run ends, and how many of it are paired already.
    std::vector<std::uint32_t> runEnd(keyed.size()), taken(keyed.size(), 0);
    for (std::size_t i = keyed.size(); i-- > 0;) {
      const bool last =
          i + 1 == keyed.size() || keyed[i + 1].amount != keyed[i].amount || keyed[i + 1].day != keyed[i].day;
      runEnd[i] = last ? static_cast<std::uint32_t>(i + 1) : runEnd[i + 1];
    }
    for (std::size_t li = 0; li < ls.size(); ++li) {
      if (!ls[li].day) continue;
      const std::uint64_t amount = amountBits(ls[li].montant);
      const long firstDay = *ls[li].day - kSameAmountDays, lastDay = *ls[li].day + kSameAmountDays;
      auto it = std::lower_bound(keyed.begin(), keyed.end(), std::pair{amount, firstDay},
                                 [](const Keyed& k, const std::pair<std::uint64_t, long>& v) {
                                   return k.amount != v.first ? k.amount < v.first : k.day < v.second;
                                 });
      std::uint32_t best = kNone;
      std::size_t bestRun = 0;
      for (auto i = static_cast<std::size_t>(it - keyed.begin());
           i < keyed.size() && keyed[i].amount == amount && keyed[i].day <= lastDay; i = runEnd[i]) {
        const std::size_t next = i + taken[i];
        if (next < runEnd[i] && keyed[next].position < best) {
          best = keyed[next].position;
          bestRun = i;
        }
      }
      if (best != kNone) {
        ++taken[bestRun];
        entryPaired[best] = 1;
        lineMatch[li] = best;
      }
    }
  }

  std::vector<ReconcileItem> out;

  // Pass 2, near amount of the same sign within 2 days.
  {
    std::unordered_map<long, MagnitudeGroup> groups[2];  // [0]: amounts >= 0, [1]: amounts < 0
    for (std::uint32_t p = 0; p < es.size(); ++p) {
      if (!entryPaired[p] && es[p].day) groups[es[p].montant < 0 ? 1 : 0][*es[p].day].add(std::fabs(es[p].montant), p);
    }
    for (auto& side : groups) {
      for (auto& [day, g] : side) g.build();
    }
    // Widened bounds of the magnitudes that can pass the ratio test; the exact test decides.
    constexpr double kSlack = 1e-9;
    std::vector<std::size_t> setAside;
    for (std::size_t li = 0; li < ls.size(); ++li) {
      if (lineMatch[li] != kNone || !ls[li].day) continue;
      const double a = ls[li].montant;
      const double m = std::fabs(a);
      const double lo = m * (1 - kNearAmountRatio - kSlack);
      const double hi = m / (1 - kNearAmountRatio - kSlack);
      auto& side = groups[a < 0 ? 1 : 0];
      std::uint32_t best = kNone;
      MagnitudeGroup* bestGroup = nullptr;
      std::size_t bestLeaf = 0;
      for (long d = *ls[li].day - kNearAmountDays; d <= *ls[li].day + kNearAmountDays; ++d) {
        auto it = side.find(d);
        if (it == side.end()) continue;
        MagnitudeGroup& g = it->second;
        const auto [from, to] = g.span(lo, hi);
        // The lowest position first; an entry that fails the exact test (only possible near the
        // widened bounds) is set aside while this line looks further.
        for (;;) {
          const std::uint64_t found = g.first(from, to);
          if (found == MagnitudeGroup::kEmpty) break;
          const auto p = static_cast<std::uint32_t>(found >> 32);
          if (p >= best) break;
          const auto leaf = static_cast<std::size_t>(found & 0xFFFFFFFFu);
          if (nearAmount(a, es[p].montant)) {
            best = p;
            bestGroup = &g;
            bestLeaf = leaf;
            break;
          }
          g.remove(leaf);
          setAside.push_back(leaf);
        }
        for (std::size_t leaf : setAside) g.restore(leaf);
        setAside.clear();
      }
      if (bestGroup != nullptr) {
        bestGroup->remove(bestLeaf);
        entryPaired[best] = 1;
        lineMatch[li] = best;
        const StatementLine& line = lines[ls[li].source];
        const std::string_view entryId = transactions[es[best].source].id();
        out.emplace_back(findingRecord("m:", {line.hash, ":", entryId}, "amount-diff", line.toJson(), &entryId, now));
      }
    }
  }

  for (std::size_t li = 0; li < ls.size(); ++li) {
    if (lineMatch[li] != kNone) continue;
    const StatementLine& line = lines[ls[li].source];
    out.emplace_back(findingRecord("s:", {line.hash}, "missing-app", line.toJson(), nullptr, now));
  }
  for (std::size_t p = 0; p < es.size(); ++p) {
    if (entryPaired[p]) continue;
    const std::string_view entryId = transactions[es[p].source].id();
    out.emplace_back(findingRecord("b:", {entryId}, "missing-bank", Json(), &entryId, now));
  }
  return out;
}

namespace {

void stampResolved(ReconcileItem& item, const std::string& now) {
  item.edit([&](Json& record) {
    record["resolvedAt"] = now;
    record["updatedAt"] = now;
  });
}

}  // namespace

std::vector<ReconcileItem> markResolved(std::vector<ReconcileItem> items, std::string_view id, const std::string& now) {
  for (auto& item : items) {
    if (item.toJson().is_object() && item.id() == id) stampResolved(item, now);
  }
  return items;
}

std::vector<ReconcileItem> linkItems(std::vector<ReconcileItem> items, std::string_view missingAppId,
                                     std::string_view missingBankId, const std::string& now) {
  const auto find = [&](std::string_view id, const char* type) -> const ReconcileItem* {
    for (const auto& item : items) {
      if (item.id() == id && item.type() == type) return &item;
    }
    return nullptr;
  };
  const ReconcileItem* app = find(missingAppId, "missing-app");
  const ReconcileItem* bank = find(missingBankId, "missing-bank");
  if (app == nullptr || bank == nullptr) return items;
  const auto statement = app->statement();
  const std::string txId = bank->txId();
  if (!statement || txId.empty()) return items;

  // The line's record as stored is copied, members unknown here included.
  const std::string_view txIdText = txId;
  Json linked =
      findingRecord("m:", {statement->hash, ":", txId}, "amount-diff", app->toJson().at("statement"), &txIdText, now);
  for (auto& item : items) {
    if (item.toJson().is_object() && (item.id() == missingAppId || item.id() == missingBankId))
      stampResolved(item, now);
  }
  items.push_back(ReconcileItem{std::move(linked)});
  return items;
}

}  // namespace orvane
