/*
 * Serves the history tab: sorted, searched and paged rows over the store's visible transactions,
 * two-step deletion, exports and backup import. Sorting keeps one index order per key, always
 * ascending, and the view walks it backwards for descending. Search keeps every entry's folded
 * text in one buffer and filters the current order into filtered_. These caches are patched from
 * the store's observer when a change is small and rebuilt lazily otherwise, and a size match with
 * visibleTransactions serves as their validity test. Worker results come back on the loop thread
 * and are dropped when alive_ has expired or a newer generation or session has replaced them.
 */
#include "ui/HistoryModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numeric>
#include <sstream>
#include <utility>

#include "common/JsonMember.h"
#include "common/Unicode.h"
#include "ledger/Categories.h"
#include "ledger/Money.h"
#include "ledger/Time.h"
#include "ledger/TransactionsCsv.h"
#include "ui/ExportCommands.h"
#include "ui/ListChange.h"

namespace orvane {

namespace {

constexpr std::string_view kNarrowNoBreakSpace = "\u202F";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// About the length of one entry's search text, to reserve the buffer once.
constexpr size_t kSearchTextGuess = 96;

// The search resumes after the inserted text, so a `to` that contains `from` is not replaced
// again.
std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// What a search looks through for one entry: its texts, its date, and its amount as shown
// ("-1 234,50 €", with an ordinary space) and as typed ("-1234,50", "-1234.50").
std::string searchTextOf(const Transaction& t) {
  const std::string money = formatMoney(t.montant());
  // This is the amount without its currency suffix and with its narrow no-break spaces removed.
  // The return line adds it once more with '.' in place of ',', so a typed amount matches in
  // either decimal style.
  const std::string plain =
      replaceAll(money.substr(0, money.size() - std::string_view(" €").size()), kNarrowNoBreakSpace, "");
  // The amounts (digits, signs, spaces, "€") read the same folded: only the texts are.
  return foldAccentsLower(std::string(t.description()) + '\n' + std::string(t.sousCategorie()) + '\n' +
                          std::string(t.panier()) + '\n' + std::string(t.date())) +
         '\n' + replaceAll(money, kNarrowNoBreakSpace, " ") + '\n' + plain + '\n' + replaceAll(plain, ",", ".");
}

// Splits the trimmed, folded query on runs of whatever spaceLengthAt counts as space, so "  a   b
// " gives ["a", "b"] and a blank query gives no words. The query and the entry texts both pass
// through foldAccentsLower, so matching ignores whatever that folding removes.
std::vector<std::string> searchWords(std::string_view query) {
  std::vector<std::string> words;
  const std::string folded = foldAccentsLower(trimJs(query));
  size_t i = 0;
  while (i < folded.size()) {
    if (const size_t space = spaceLengthAt(folded, i)) {
      i += space;
      continue;
    }
    size_t end = i;
    while (end < folded.size() && spaceLengthAt(folded, end) == 0) ++end;
    words.push_back(folded.substr(i, end - i));
    i = end;
  }
  return words;
}

// Reads a picked backup: UTF-8 text only (a byte-order mark is dropped, as a text decoder does).
Result<std::string> readBackupFile(const std::string& path) {
  // Binary mode keeps the bytes exactly as stored for the UTF-8 check.
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error(ErrorKind::Io, "fichier illisible (" + path + ").");
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // bad() catches a read failure after opening. An empty file passes as empty text and is left to
  // importJSON.
  if (in.bad()) return Error(ErrorKind::Io, "fichier illisible (" + path + ").");
  std::string text = std::move(bytes).str();
  if (!isValidUtf8(text)) return Error(ErrorKind::Invalid, "le fichier n’est pas un texte UTF-8.");
  // The mark is stripped after the check, since it is itself valid UTF-8.
  if (text.starts_with(kByteOrderMark)) text.erase(0, kByteOrderMark.size());
  return text;
}

}  // namespace

// In this layout, text_ holds each entry's text followed by a NUL, and ends_[k] is the offset of
// entry k's NUL. Appending "ab" and then "c" gives "ab\0c\0" with ends_ {2, 4}.
void SearchTexts::clear() {
  text_.clear();
  ends_.clear();
}

void SearchTexts::reserve(size_t entries, size_t bytes) {
  ends_.reserve(entries);
  text_.reserve(bytes);
}

// The end is recorded before the NUL is added, so it points at the NUL.
void SearchTexts::append(std::string_view text) {
  text_ += text;
  ends_.push_back(static_cast<std::uint32_t>(text_.size()));
  text_ += '\0';
}

// Replaces entries [at, at + count) with `texts`, whose number may differ, and shifts every end
// after them. On "ab\0c\0", replace(1, 1, {"xyz"}) gives from 3, to 5, middle "xyz\0" with end 6,
// and shift 2, for "ab\0xyz\0" with ends_ {2, 6}. A count of 0 inserts at `from`.
void SearchTexts::replace(size_t at, size_t count, const std::vector<std::string>& texts) {
  const size_t from = at == 0 ? 0 : ends_[at - 1] + 1;
  const size_t to = count == 0 ? from : ends_[at + count - 1] + 1;
  std::string middle;
  std::vector<std::uint32_t> ends;
  for (const auto& text : texts) {
    middle += text;
    ends.push_back(static_cast<std::uint32_t>(from + middle.size()));
    middle += '\0';
  }
  text_.replace(from, to - from, middle);
  // Signed, because the new block may be shorter than the one it replaces.
  const auto shift = static_cast<std::int64_t>(middle.size()) - static_cast<std::int64_t>(to - from);
  for (size_t k = at + count; k < ends_.size(); ++k) ends.push_back(static_cast<std::uint32_t>(ends_[k] + shift));
  ends_.erase(ends_.begin() + static_cast<std::ptrdiff_t>(at), ends_.end());
  ends_.insert(ends_.end(), ends.begin(), ends.end());
}

// Clears holds[i] for every entry whose text lacks `word`. Calling it once per word therefore
// keeps only the entries that contain all the words.
void SearchTexts::keepHolding(std::string_view word, std::vector<char>& holds) const {
  std::vector<char> found(ends_.size(), 0);
  const char* base = text_.data();
  size_t pos = 0;
  size_t entry = 0;
  while (pos < text_.size()) {
    const void* hit = memmem(base + pos, text_.size() - pos, word.data(), word.size());
    if (hit == nullptr) break;
    const auto at = static_cast<size_t>(static_cast<const char*>(hit) - base);
    while (ends_[entry] < at) ++entry;  // a hit never spans a NUL: it lies in this entry's text
    found[entry] = 1;
    // After a hit, the scan jumps past this entry's NUL, so each entry is marked once and the rest
    // of its text is skipped.
    pos = ends_[entry] + 1;
  }
  for (size_t i = 0; i < holds.size() && i < found.size(); ++i) holds[i] = static_cast<char>(holds[i] & found[i]);
}

// A strict ascending order: by magnitude first when sorting by amount, then by date text, then by
// id. For example, -50 sorts after +20 by amount because 50 > 20.
bool historyBefore(const Transaction& a, const Transaction& b, SortKey key) {
  if (key == SortKey::Montant) {
    const double x = std::fabs(a.montant()), y = std::fabs(b.montant());
    if (x != y) return x < y;
  }
  if (const int c = a.date().compare(b.date()); c != 0) return c < 0;
  return a.id() < b.id();
}

HistoryModel::HistoryModel(LedgerStore& store, VaultBinding& binding, Downloads& downloads, FilePicker& picker)
    : store_(store), binding_(binding), downloads_(downloads), picker_(picker) {
  // Only transaction changes matter; other store fields leave the caches untouched.
  observer_ = store_.observe([this](StoreField field) {
    if (field != StoreField::Transactions) return;
    entriesChanged();
    changed();
  });
}

// Unobserving first stops store callbacks, and cancelling the timers keeps their callbacks from
// reaching a destroyed model.
HistoryModel::~HistoryModel() {
  store_.unobserve(observer_);
  stopSearchTimer();
  stopNotice();
}

// listChange's results are read here as: the common prefix length (head), the common suffix length
// (tail), and how many entries were removed and added between them.
void HistoryModel::entriesChanged() {
  const auto& now = store_.visibleTransactions();
  // cachedEntries_ keeps a copy of the list, so the next change can be compared with it.
  const std::vector<Transaction> before = std::exchange(cachedEntries_, now);
  const auto [head, tail, removed, added] = listChange(before, now);
  // A full rebuild happens when there was no previous list, when the change exceeds kPatchLimit,
  // or when a worker is building search texts for a list that is now stale.
  if (before.empty() || removed + added > kPatchLimit || searchPreparing_) {
    dropCaches();
    return;
  }

  // An order held for `before` becomes the order for `now`: kept entries renumbered, removed ones
  // dropped, added ones placed by the same comparison as a full sort.
  const auto patch = [&](std::vector<std::uint32_t>& order, SortKey key) {
    // An order not built for `before`, either never computed or already dropped, is cleared;
    // ascending() rebuilds it when next asked.
    if (order.size() != before.size()) {
      order.clear();
      return;
    }
    std::vector<std::uint32_t> next;
    next.reserve(now.size());
    for (const std::uint32_t i : order) {
      if (i < head) {
        next.push_back(i);
      } else if (i >= before.size() - tail) {
        // A suffix entry keeps its distance from the end, so old index i becomes i + now.size() -
        // before.size().
        next.push_back(static_cast<std::uint32_t>(i - before.size() + now.size()));
      }
    }
    // Example: before has 5 entries and now has 6, with one inserted at index 2 (head 2, tail 3).
    // Old indexes 0-1 stay, old 2-4 become 3-5, and new index 2 is placed by binary search into
    // the still-sorted list.
    for (size_t j = head; j < head + added; ++j) {
      const auto at = std::lower_bound(next.begin(), next.end(), j, [&now, key](std::uint32_t a, size_t b) {
        return historyBefore(now[a], now[b], key);
      });
      next.insert(at, static_cast<std::uint32_t>(j));
    }
    order = std::move(next);
  };
  patch(byDate_, SortKey::Date);
  patch(byMontant_, SortKey::Montant);

  // The search texts are patched only when they matched `before`. Otherwise they are rebuilt, and
  // only while the tab is shown.
  if (searchText_.size() == before.size()) {
    std::vector<std::string> fresh;
    for (size_t j = head; j < head + added; ++j) fresh.push_back(searchTextOf(now[j]));
    searchText_.replace(head, removed, fresh);
  } else {
    searchText_.clear();
    if (shown_) prepareSearch();
  }
  // The filtered list is always rebuilt on the next view.
  filtered_.clear();
  filteredValid_ = false;
}

// ++searchGeneration_ makes any result still on its way from a worker be ignored, and clearing
// searchPreparing_ lets prepareSearch start afresh for the current list.
void HistoryModel::dropCaches() {
  byDate_.clear();
  byMontant_.clear();
  searchText_.clear();
  filtered_.clear();
  filteredValid_ = false;
  ++searchGeneration_;
  searchPreparing_ = false;
  if (shown_) prepareSearch();
}

// ++session_ voids a file pick started during an earlier opening. Sort, query, paging, pending
// import and notice return to their initial state, while the caches are kept.
void HistoryModel::opened() {
  ++session_;
  key_ = SortKey::Date;
  descending_ = true;
  armed_.clear();
  query_.clear();
  offset_ = 0;
  count_ = kDefaultRows;
  pendingImport_.reset();
  stopNotice();
  notice_.clear();
  filteredValid_ = false;
  shown_ = true;
  // The search texts are made a moment later, once the list is painted, not beside its painting.
  stopSearchTimer();
  // The callback clears searchTimer_ first, so stopSearchTimer does not cancel an id that has
  // already fired.
  searchTimer_ = store_.loop().startTimer(kSearchPrepareDelay, [this] {
    searchTimer_ = 0;
    if (shown_) prepareSearch();
  });
  changed();
}

void HistoryModel::stopSearchTimer() {
  if (searchTimer_ != 0) store_.loop().cancelTimer(searchTimer_);
  searchTimer_ = 0;
}

// The caches survive closing; shown_ set to false stops entriesChanged and dropCaches from
// building search texts while the tab is hidden.
void HistoryModel::closed() {
  shown_ = false;
  stopSearchTimer();
  stopNotice();
  pendingImport_.reset();
}

// Built lazily and reused while its size equals the visible list's size; entriesChanged patches or
// clears it on every change.
const std::vector<std::uint32_t>& HistoryModel::ascending(SortKey key) const {
  auto& order = key == SortKey::Date ? byDate_ : byMontant_;
  const auto& visible = store_.visibleTransactions();
  if (order.size() == visible.size()) return order;
  // The comparison of historyBefore on keys read once and sorted in place: the date's first
  // sixteen bytes and the id's first eight as numbers (the same order as comparing the texts,
  // shorter texts padded with zeros), the texts themselves only when those are equal.
  struct SortKeys {
    double magnitude;
    std::uint64_t date0, date1, id0;
    std::string_view date, id;
    std::uint32_t index;
  };
  const auto bigEndian = [](std::string_view text, size_t from) {
    std::uint64_t n = 0;
    // Packs bytes from..from+7 big-endian, with zeros past the end, so comparing the numbers
    // orders like comparing those bytes as unsigned chars. "ab" packs lower than "abc" because its
    // third byte is 0.
    for (size_t i = from; i < from + 8; ++i) n = n << 8 | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0);
    return n;
  };
  std::vector<SortKeys> keys;
  keys.reserve(visible.size());
  for (const auto& t : visible) {
    const std::string_view date = t.date();
    const std::string_view id = t.id();
    keys.push_back({std::fabs(t.montant()), bigEndian(date, 0), bigEndian(date, 8), bigEndian(id, 0), date, id,
                    static_cast<std::uint32_t>(keys.size())});
  }
  std::sort(keys.begin(), keys.end(), [key](const SortKeys& a, const SortKeys& b) {
    if (key == SortKey::Montant && a.magnitude != b.magnitude) return a.magnitude < b.magnitude;
    if (a.date0 != b.date0) return a.date0 < b.date0;
    if (a.date1 != b.date1) return a.date1 < b.date1;
    // When both dates are at most 16 bytes and equally long, date0 and date1 have already decided.
    // Otherwise the full texts break the tie, as for dates of different lengths whose padded
    // prefixes are equal.
    if (a.date.size() > 16 || b.date.size() > 16 || a.date.size() != b.date.size()) {
      if (const int c = a.date.compare(b.date); c != 0) return c < 0;
    }
    // Only the id's first 8 bytes are packed; the full text settles longer ids.
    if (a.id0 != b.id0) return a.id0 < b.id0;
    return a.id < b.id;
  });
  order.resize(visible.size());
  for (size_t i = 0; i < keys.size(); ++i) order[i] = keys[i].index;
  return order;
}

// Skipped while a worker is already running or when the texts already match the list.
void HistoryModel::prepareSearch() {
  // The search texts are built on a worker soon after the list is shown, so the first keystroke
  // only scans. A keystroke before they are ready builds them at once.
  if (searchPreparing_ || searchText_.size() == store_.visibleTransactions().size()) return;
  searchPreparing_ = true;
  const std::uint64_t generation = ++searchGeneration_;
  // The worker gets its own copy of the entries, so later store changes cannot touch what it
  // reads.
  auto entries = std::make_shared<const std::vector<Transaction>>(store_.visibleTransactions());
  runBlocking<std::shared_ptr<SearchTexts>>(
      store_.loop(),
      [entries] {
        auto texts = std::make_shared<SearchTexts>();
        texts->reserve(entries->size(), entries->size() * kSearchTextGuess);
        for (const auto& t : *entries) texts->append(searchTextOf(t));
        return texts;
      },
      [this, alive = std::weak_ptr<bool>(alive_), generation](std::shared_ptr<SearchTexts> texts) {
        // A dropCaches since the start bumped the generation, so texts for an older list are
        // discarded and searchPreparing_ stays as dropCaches left it.
        if (alive.expired() || generation != searchGeneration_) return;
        searchPreparing_ = false;
        // A keystroke may have built the texts synchronously in the meantime, and those are then
        // kept.
        if (searchText_.size() != store_.visibleTransactions().size()) searchText_ = std::move(*texts);
      });
}

// With no search words, the full order is returned. Otherwise filtered_ is rebuilt only after a
// search, a key change or a list change has cleared filteredValid_.
const std::vector<std::uint32_t>& HistoryModel::shownAscending() const {
  const auto& order = ascending(key_);
  const std::vector<std::string> words = searchWords(query_);
  if (words.empty()) return order;
  if (!filteredValid_) {
    const auto& visible = store_.visibleTransactions();
    // Search texts that are not ready yet are built here synchronously, which is the wait the
    // prepare timer tries to avoid.
    if (searchText_.size() != visible.size()) {
      searchText_.clear();
      searchText_.reserve(visible.size(), visible.size() * kSearchTextGuess);
      for (const auto& t : visible) searchText_.append(searchTextOf(t));
    }
    // An entry stays only if every word appears somewhere in its text, as a substring and in any
    // order.
    std::vector<char> holds(visible.size(), 1);
    for (const std::string& word : words) searchText_.keepHolding(word, holds);
    filtered_.clear();
    // Filtering the ascending order keeps filtered_ in that order, so the descending view reverses
    // it as well.
    for (const std::uint32_t i : order) {
      if (holds[i]) filtered_.push_back(i);
    }
    filteredValid_ = true;
  }
  return filtered_;
}

// Accepts "date" or "montant"; anything else is refused and changes nothing.
Status HistoryModel::sort(const std::string& key) {
  SortKey next;
  if (key == "date") {
    next = SortKey::Date;
  } else if (key == "montant") {
    next = SortKey::Montant;
  } else {
    return Error(ErrorKind::Invalid, "Tri inconnu : " + key);
  }
  // Choosing the active key again only flips the direction, and the filter still holds the same
  // ascending order. A new key starts descending and rebuilds the filter in its own order.
  if (next == key_) {
    descending_ = !descending_;
  } else {
    key_ = next;
    descending_ = true;
    filteredValid_ = false;
  }
  changed();
  return Status::success();
}

// An identical query changes nothing, and a new one goes back to the first row.
void HistoryModel::search(const std::string& query) {
  if (query == query_) return;
  query_ = query;
  filteredValid_ = false;
  offset_ = 0;
  changed();
}

// A negative offset becomes 0 and count is held in [0, kMaxRows]; view() clamps an offset past the
// end.
void HistoryModel::showRows(long long offset, long long count) {
  offset_ = std::max(0LL, offset);
  count_ = std::clamp(count, 0LL, static_cast<long long>(kMaxRows));
  changed();
}

// Two presses on the same id delete it: the first arms it and the second removes it. Pressing
// another id moves the arm to that id, and an empty id only disarms.
void HistoryModel::pressDelete(const std::string& id) {
  if (!id.empty() && armed_ == id) {
    armed_.clear();
    store_.remove(id);  // the store's change reaches the view through the observer
  } else {
    armed_ = id;
  }
  changed();
}

// Ids other than the armed one are ignored, so a late disarm for an old row does not clear a newer
// arm.
void HistoryModel::disarm(const std::string& id) {
  if (armed_.empty() || armed_ != id) return;
  armed_.clear();
  changed();
}

void HistoryModel::stopNotice() {
  if (noticeTimer_ != 0) store_.loop().cancelTimer(noticeTimer_);
  noticeTimer_ = 0;
}

// A new notice replaces the old one and restarts its kNoticeTime timer.
void HistoryModel::setNotice(std::string text, bool failed) {
  notice_ = std::move(text);
  noticeFailed_ = failed;
  stopNotice();
  noticeTimer_ = store_.loop().startTimer(kNoticeTime, [this] {
    noticeTimer_ = 0;
    notice_.clear();
    changed();
  });
  changed();
}

// The text is built now on the loop thread, so the file reflects the ledger at the time of the
// request. The emptiness check uses the visible entries, even for the full JSON backup.
void HistoryModel::exportFile(bool json, Reply reply) {
  if (store_.visibleTransactions().empty()) {
    reply(Error(ErrorKind::Invalid, "Rien à exporter : l’historique est vide."));
    return;
  }
  const std::string today = todayDate(store_.clock());
  std::string name = json ? backupFileName(today) : csvExportFileName(today);
  std::string mediaType = json ? "application/json" : "text/csv;charset=utf-8";
  std::string text = json ? binding_.exportJSON() : transactionsToCsv(store_.visibleTransactions());
  runBlocking<Result<std::string>>(
      store_.loop(),
      [&downloads = downloads_, name = std::move(name), mediaType = std::move(mediaType), text = std::move(text)] {
        return downloads.save(name, mediaType, text);
      },
      [this, alive = std::weak_ptr<bool>(alive_), reply = std::move(reply)](Result<std::string> path) {
        if (!path.ok()) {
          if (alive.expired()) return reply(path.error());
          setNotice("Export impossible : " + path.error().message, true);
          reply(path.error());
          return;
        }
        if (!alive.expired()) setNotice("Fichier enregistré : " + *path);
        reply(Json{{"path", *path}});
      });
}

// The reply does not wait for the pick. A chosen path only shows a confirmation in the view, and
// it is kept only if the model still lives, the tab was not reopened and a file was actually
// picked.
void HistoryModel::startImport() {
  const FileFilter filter{"Sauvegardes JSON", {"*.json"}, {"application/json"}};
  picker_.pickFile("Importer une sauvegarde JSON", filter,
                   [this, alive = std::weak_ptr<bool>(alive_), session = session_](std::optional<std::string> path) {
                     if (alive.expired() || session != session_ || !path) return;
                     pendingImport_ = std::move(*path);
                     changed();
                   });
}

void HistoryModel::cancelImport() {
  if (!pendingImport_) return;
  pendingImport_.reset();
  changed();
}

// With nothing pending or an import already running, done runs at once so the caller's reply is
// not held. The path is taken out before starting, so a second confirm finds nothing.
void HistoryModel::confirmImport(std::function<void()> done) {
  if (!pendingImport_ || importing_) {
    if (done) done();
    return;
  }
  std::string path = std::move(*pendingImport_);
  pendingImport_.reset();
  importing_ = true;
  changed();
  // Reading runs on a worker, and importJSON runs in the completion on the loop thread.
  runBlocking<Result<std::string>>(
      store_.loop(), [path] { return readBackupFile(path); },
      [this, alive = std::weak_ptr<bool>(alive_), done = std::move(done)](Result<std::string> text) {
        if (alive.expired()) return;
        importing_ = false;
        // A read failure is reported the same way as a refused import.
        Status imported = text.ok() ? binding_.importJSON(*text) : Status(text.error());
        if (imported.ok()) {
          setNotice("Données restaurées.");
        } else {
          setNotice("Import impossible : " + imported.error().message, true);
        }
        if (done) done();
      });
}

Json HistoryModel::view() const {
  const auto& visible = store_.visibleTransactions();
  const auto& shown = shownAscending();
  const auto total = static_cast<long long>(shown.size());
  // An offset_ past the end gives an empty page, and `first` is what the view reports as "offset".
  const long long first = std::min(offset_, total);
  const long long last = std::min(total, first + count_);

  Json rows = Json::array();
  for (long long k = first; k < last; ++k) {
    // Descending walks the ascending list from its end: with total 10, first 0 and count 3, the
    // positions are 9, 8 and 7.
    const auto pos = static_cast<size_t>(descending_ ? total - 1 - k : k);
    const Transaction& t = visible[shown[pos]];
    const bool armed = !armed_.empty() && t.id() == armed_;
    rows.push_back(Json{
        {"id", t.id()},
        {"date", t.date()},
        {"colour", categoryColourRole(t.panier())},
        {"description", t.description()},
        {"subCategory", t.sousCategorie()},
        {"amount", formatMoney(t.montant())},
        {"tone", t.montant() >= 0 ? "positive" : "ink"},
        {"armed", armed},
        {"deleteLabel", armed ? "Confirmer ?" : "✕"},
    });
  }

  const char* arrow = descending_ ? " ↓" : " ↑";
  Json sortButtons = Json::array();
  for (auto [key, label] : {std::pair{SortKey::Date, "Date"}, std::pair{SortKey::Montant, "Montant"}}) {
    const bool active = key == key_;
    sortButtons.push_back(Json{{"key", key == SortKey::Date ? "date" : "montant"},
                               {"label", active ? std::string(label) + arrow : std::string(label)},
                               {"active", active}});
  }

  // A query made only of spaces has no words, so it shows neither a counter nor a no-match text.
  const bool searching = !searchWords(query_).empty();
  return Json{
      {"exportsEnabled", !visible.empty()},
      {"notice", notice_},
      {"noticeFailed", !notice_.empty() && noticeFailed_},
      {"empty", visible.empty()},
      {"sort", std::move(sortButtons)},
      {"query", query_},
      {"counter", searching ? std::to_string(total) + " sur " + std::to_string(visible.size()) : ""},
      {"noMatch",
       searching && total == 0 ? "Aucune opération ne correspond à « " + std::string(trimJs(query_)) + " »." : ""},
      {"total", total},
      {"offset", first},
      {"rows", std::move(rows)},
      {"confirmImport", pendingImport_.has_value()},
      {"importing", importing_},
  };
}

void HistoryModel::install(CommandTable& table) {
  table.add("historique.sort", [this](const Json& args, Reply reply) {
    Status s = sort(textMember(args, "key"));
    reply(s.ok() ? Result<Json>(Json()) : Result<Json>(s.error()));
  });
  table.add("historique.search", [this](const Json& args, Reply reply) {
    search(textMember(args, "query"));
    reply(Json());
  });
  table.add("historique.show_rows", [this](const Json& args, Reply reply) {
    // JSON numbers are read as double and truncated toward zero; a missing or non-number member
    // falls back to its default.
    auto number = [&args](const char* key, long long fallback) {
      auto it = args.find(key);
      return it != args.end() && it->is_number() ? static_cast<long long>(it->get<double>()) : fallback;
    };
    showRows(number("offset", 0), number("count", kDefaultRows));
    reply(Json());
  });
  table.add("historique.delete", [this](const Json& args, Reply reply) {
    const std::string id = textMember(args, "id");
    // An empty id is refused here instead of reaching pressDelete, where it would only disarm.
    if (id.empty()) return reply(Error(ErrorKind::Invalid, "Identifiant d’opération manquant."));
    pressDelete(id);
    reply(Json());
  });
  table.add("historique.disarm", [this](const Json& args, Reply reply) {
    disarm(textMember(args, "id"));
    reply(Json());
  });
  table.add("historique.export_csv", [this](const Json&, Reply reply) { exportFile(false, std::move(reply)); });
  table.add("historique.export_json", [this](const Json&, Reply reply) { exportFile(true, std::move(reply)); });
  table.add("historique.import", [this](const Json&, Reply reply) {
    startImport();
    reply(Json());
  });
  table.add("historique.import_confirm", [this](const Json&, Reply reply) {
    // The one Reply is shared, so the callback passed to confirmImport can be copied and still
    // answer the same request once the import finishes.
    auto shared = std::make_shared<Reply>(std::move(reply));
    confirmImport([shared] { (*shared)(Json()); });
  });
  table.add("historique.import_cancel", [this](const Json&, Reply reply) {
    cancelImport();
    reply(Json());
  });
}

}  // namespace orvane
